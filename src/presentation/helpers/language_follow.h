#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

namespace qm {

// Calls `reword` whenever the interface language changes, for as long as `context` lives. The account's
// language can arrive from the server while a screen is shown; whatever a view model words in C++ has to be
// worded again then, or the screen stays half in the old language.
QMetaObject::Connection followLanguage(QObject* context, std::function<void()> reword);

// The common case: a view model whose getters word their texts from the current catalogue when they are read.
// Re-announcing their NOTIFY signals makes QML read them again, in the new language.
template <typename Receiver, typename... Notify>
QMetaObject::Connection rewordOnLanguageChange(Receiver* receiver, Notify... notify) {
    return followLanguage(receiver, [receiver, notify...] { (Q_EMIT(receiver->*notify)(), ...); });
}

// A text shown after something happened (a test's result, a failure), kept as the way to word it rather than
// as words: read after a language change, it reads in the new language.
class WordedText {
public:
    WordedText() = default;
    explicit WordedText(std::function<QString()> word) : m_word(std::move(word)) {}

    explicit operator bool() const { return bool(m_word); }
    QString text() const { return m_word ? m_word() : QString(); }
    void reset() { m_word = nullptr; }

private:
    std::function<QString()> m_word;
};

} // namespace qm
