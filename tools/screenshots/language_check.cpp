#include "language_check.h"

#include "l10n/app_localizations.h"

#include <QRegularExpression>
#include <QVariant>

namespace qmshots {

namespace {

constexpr int kFewestWords = 3;
// Integer arguments of a message stand as this number plus their place, so they can be cut out again; it
// picks the "other" form of a plural message in every language.
constexpr qint64 kIntegerMark = 900000000;

// Every message of a catalogue as it reads with its arguments cut out: the literal pieces between them.
QStringList literalPieces(const qm::AppLocalizations& catalog, int index) {
    QVariantList arguments;
    for (int p = 0; p < catalog.parameterCount(index); ++p) {
        if (catalog.parameterIsInt(index, p))
            arguments.append(QVariant(kIntegerMark + p));
        else
            arguments.append(QVariant(QStringLiteral("\u0001%1\u0001").arg(p)));
    }
    const std::optional<QString> text = catalog.format(catalog.keyAt(index), arguments);
    if (!text)
        return {};
    static const QRegularExpression argument(QStringLiteral("\u0001\\d+\u0001|90000000\\d"));
    return text->split(argument, Qt::SkipEmptyParts);
}

// The sentences of a piece of text, without their closing marks: cut at sentence ends followed by a blank,
// line breaks and the middle dots that separate the parts of a line.
QStringList sentencesOf(const QString& piece) {
    static const QRegularExpression end(QStringLiteral(R"((?<=[.!?…:;])\s+|\n+|\s+·\s+)"));
    static const QRegularExpression closing(QStringLiteral(R"([\s.!?…:;,]+$)"));
    static const QRegularExpression opening(QStringLiteral(R"(^\s+)"));
    QStringList sentences;
    for (QString sentence : piece.split(end, Qt::SkipEmptyParts)) {
        sentence.remove(closing).remove(opening);
        if (!sentence.isEmpty())
            sentences.append(sentence);
    }
    return sentences;
}

int wordCount(const QString& sentence) {
    static const QRegularExpression word(QStringLiteral(R"(\p{L}+)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    int count = 0;
    for (auto it = word.globalMatch(sentence); it.hasNext(); it.next())
        ++count;
    return count;
}

// A letter or digit that would continue an English word: a sentence found next to one is part of another.
bool continuesWord(QChar c) {
    return c.isDigit() || (c.isLetter() && c.script() == QChar::Script_Latin);
}

// Whether `text` holds `sentence` as a whole, not as the start or end of longer words.
bool holdsSentence(const QString& text, const QString& sentence) {
    for (qsizetype at = text.indexOf(sentence); at >= 0; at = text.indexOf(sentence, at + 1)) {
        const qsizetype after = at + sentence.size();
        const bool startsClean = at == 0 || !continuesWord(text.at(at - 1));
        const bool endsClean = after == text.size() || !continuesWord(text.at(after));
        if (startsClean && endsClean)
            return true;
    }
    return false;
}

} // namespace

const QSet<QString>& LanguageCheck::languageNameKeys() {
    static const QSet<QString> keys{QStringLiteral("languageEnglish"), QStringLiteral("languageGerman"),
                                    QStringLiteral("languageFrench"), QStringLiteral("languageItalian"),
                                    QStringLiteral("languageSpanish")};
    return keys;
}

LanguageCheck::LanguageCheck(const qm::AppLocalizations& english, const qm::AppLocalizations& shown) {
    // Everything the language's own catalogue says: a sentence it uses too is no sign of English.
    QString ownWords;
    for (int i = 0; i < shown.keyCount(); ++i)
        ownWords += literalPieces(shown, i).join(QChar(u'\n')) + QChar(u'\n');

    QSet<QString> sentences;
    for (int i = 0; i < english.keyCount(); ++i) {
        const QString key = english.keyAt(i);
        if (languageNameKeys().contains(key))
            continue;
        if (english.parameterCount(i) == 0) {
            const QString text = english.text(key).trimmed();
            if (text.size() > 1 && shown.text(key) != english.text(key))
                m_wholeTexts.insert(text);
        }
        for (const QString& piece : literalPieces(english, i)) {
            for (const QString& sentence : sentencesOf(piece)) {
                if (wordCount(sentence) >= kFewestWords && !holdsSentence(ownWords, sentence))
                    sentences.insert(sentence);
            }
        }
    }
    m_sentences = sentences.values();
}

QStringList LanguageCheck::foreignIn(const QString& text) const {
    static const QRegularExpression typeName(QStringLiteral(R"(\b[A-Z][A-Za-z]+Exception\b)"));
    const QString shown = text.trimmed();
    QStringList found;
    if (shown.isEmpty())
        return found;
    // A whole English message is named once, not again by its sentences.
    if (m_wholeTexts.contains(shown)) {
        found << shown;
    } else {
        for (const QString& sentence : m_sentences) {
            if (holdsSentence(shown, sentence))
                found << sentence;
        }
    }
    const QRegularExpressionMatch type = typeName.match(shown);
    if (type.hasMatch())
        found << type.captured(0);
    found.removeDuplicates();
    return found;
}

} // namespace qmshots
