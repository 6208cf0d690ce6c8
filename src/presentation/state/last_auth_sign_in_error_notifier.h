#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace qm {

// The text of the last failed sign-in attempt, for the sign-in screens and their diagnostics sheet. Set
// from outside only: cleared when an attempt starts, set when one fails for another reason than the user
// cancelling it; nothing clears it on sign-out.
class LastAuthSignInErrorNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
public:
    explicit LastAuthSignInErrorNotifier(QObject* parent = nullptr);

    const std::optional<QString>& state() const { return m_text; }
    QString text() const { return m_text.value_or(QString()); }
    bool hasError() const { return m_text.has_value(); }

    void set(std::optional<QString> text);
    // Keeps the way to word the failure, so that a change of the interface language words it again.
    void setWorded(std::function<QString()> word);
    Q_INVOKABLE void clear() { set(std::nullopt); }

    // Keeps the failure's text (the message of an application exception, else its text form) unless it
    // says the user cancelled; true when it was kept, that is when the screen should report it.
    bool recordFailure(const std::exception_ptr& error);

    // "canceled" or "cancelled" in any letter case.
    static bool isCancellation(const QString& text);

Q_SIGNALS:
    void changed();

private:
    void keep(std::optional<QString> text);

    std::optional<QString> m_text;
    std::function<QString()> m_word;
};

} // namespace qm
