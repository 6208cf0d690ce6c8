#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qm {
class AppLocalizations;
}

namespace qmshots {

// Tells what a screen in one language shows that was left in English or names a failure by its type: the
// switch of language or the error wording missed it.
//
// A shown text is English when it is a whole English catalogue message that the language words otherwise,
// or when it contains a whole English catalogue sentence (a message split at its sentence ends, line breaks
// and parameters) of at least three words that the language's catalogue never uses. Shorter pieces ("Link",
// "Google", "OK") are left out: they are product names or words that many languages share, and seen inside a
// longer text they prove nothing.
class LanguageCheck {
public:
    LanguageCheck(const qm::AppLocalizations& english, const qm::AppLocalizations& shown);

    // The English texts and type names found in `text`, each once; empty for a text in the language.
    QStringList foreignIn(const QString& text) const;

    // The language's name for itself and the other languages' names are shown in every language (the
    // language list, the choice of a link's content language): never English left behind.
    static const QSet<QString>& languageNameKeys();

private:
    QSet<QString> m_wholeTexts;
    QList<QString> m_sentences;
};

} // namespace qmshots
