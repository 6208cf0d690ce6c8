#pragma once

#include <QObject>
#include <QString>

namespace qm {

class PreferenceStore;

// A list flag kept across starts under its preference key ("privateLinksFilterOnly",
// "fileLinksFilterOnly"): read once when made (false when absent), stored after every change without
// waiting; a failing store is not reported (the old value returns at the next start).
class LinkFlagNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString kPrivateLinksKey = QStringLiteral("privateLinksFilterOnly");
    static inline const QString kFileLinksKey = QStringLiteral("fileLinksFilterOnly");

    LinkFlagNotifier(PreferenceStore& preferences, QString key, QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void toggle() { setEnabled(!m_enabled); }

Q_SIGNALS:
    void changed();

private:
    PreferenceStore& m_preferences;
    QString m_key;
    bool m_enabled;
};

} // namespace qm
