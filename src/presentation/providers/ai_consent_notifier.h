#pragma once

#include "domain/entities/ai_consent_status.h"

#include <QObject>
#include <QString>

namespace qm {

class PreferenceStore;

// The user's AI consent ("ai_consent_status": "not_asked", "granted" or "denied"; anything else reads as not
// asked). A change is visible at once, before it is stored.
class AiConsentNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool granted READ isGranted NOTIFY statusChanged)
    Q_PROPERTY(bool asked READ isAsked NOTIFY statusChanged)
public:
    static inline const QString kPrefsKey = QStringLiteral("ai_consent_status");

    explicit AiConsentNotifier(PreferenceStore& preferences, QObject* parent = nullptr);

    AiConsentStatus status() const { return m_status; }
    bool isGranted() const { return m_status == AiConsentStatus::granted; }
    bool isAsked() const { return m_status != AiConsentStatus::notAsked; }

    // Set the state, then store it; a failing store reaches the caller (the state is already set).
    Q_INVOKABLE void grant() { set(AiConsentStatus::granted); }
    Q_INVOKABLE void deny() { set(AiConsentStatus::denied); }

    static AiConsentStatus read(const PreferenceStore& preferences);

Q_SIGNALS:
    void statusChanged();

private:
    void set(AiConsentStatus status);

    PreferenceStore& m_preferences;
    AiConsentStatus m_status;
};

} // namespace qm
