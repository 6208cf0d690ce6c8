#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qm {

class PreferenceStore;

// The release version whose update banner the user dismissed; kept across restarts.
class AppUpdateDismissedVersionNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dismissed update belongs to the application state")
    Q_PROPERTY(QString dismissedVersion READ dismissedVersionText NOTIFY changed)
public:
    static inline const QString kPreferenceKey = QStringLiteral("app_update_dismissed_version");

    explicit AppUpdateDismissedVersionNotifier(PreferenceStore& preferences, QObject* parent = nullptr);

    const std::optional<QString>& dismissedVersion() const { return m_version; }
    QString dismissedVersionText() const { return m_version.value_or(QString()); }

    // The state changes at once; a failed write of the preference is ignored.
    QCoro::Task<void> dismiss(QString version);
    Q_INVOKABLE void dismissVersion(const QString& version);

Q_SIGNALS:
    void changed();

private:
    PreferenceStore& m_preferences;
    std::optional<QString> m_version;
};

} // namespace qm
