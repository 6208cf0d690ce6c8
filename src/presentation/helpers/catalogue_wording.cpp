#include "presentation/helpers/catalogue_wording.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QList>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>

namespace qm {

namespace {

// A message of the catalogue that takes texts, as a pattern of the interface language whose groups are
// those texts.
struct WordedPattern {
    QString key;
    QRegularExpression pattern;
    qsizetype ownLength = 0;
};

// The catalogue's messages that take texts ("{provider} sign-in did not complete"), as patterns of the
// interface language. A message whose own words are too few to tell it from any text is left out.
const QList<WordedPattern>& wordedPatterns() {
    static QString forLocale;
    static QList<WordedPattern> patterns;
    const AppLocalizations& t = L10n::instance().current();
    if (forLocale == t.localeName())
        return patterns;
    forLocale = t.localeName();
    patterns.clear();
    const QChar marker(0x1f);
    for (int i = 0; i < t.keyCount(); ++i) {
        const int count = t.parameterCount(i);
        QVariantList arguments;
        for (int p = 0; p < count && !t.parameterIsInt(i, p); ++p)
            arguments << QString(marker);
        if (count == 0 || arguments.size() != count)
            continue;
        const std::optional<QString> filled = t.format(t.keyAt(i), arguments);
        if (!filled)
            continue;
        const QStringList words = filled->split(marker);
        QString pattern = QStringLiteral("^");
        QString own;
        for (qsizetype w = 0; w < words.size(); ++w) {
            if (w > 0)
                pattern += QStringLiteral("(.+)");
            pattern += QRegularExpression::escape(words.at(w));
            own += words.at(w);
        }
        if (own.trimmed().size() >= 8)
            patterns << WordedPattern{t.keyAt(i), QRegularExpression(pattern + QLatin1Char('$')), own.size()};
    }
    // The message that words most of a text is the one that worded it.
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const WordedPattern& a, const WordedPattern& b) { return a.ownLength > b.ownLength; });
    return patterns;
}

} // namespace

std::function<QString()> catalogueTextWording(const QString& text) {
    if (text.isEmpty())
        return {};
    // Several messages may share one text in the interface language ("Copied to clipboard") and differ in
    // another: the first in the catalogue's own order words it, so a notice reads the same on every run.
    const AppLocalizations& t = L10n::instance().current();
    for (int i = 0; i < t.keyCount(); ++i) {
        if (t.parameterCount(i) != 0)
            continue;
        const QString key = t.keyAt(i);
        if (t.text(key) == text)
            return [key] { return L10n::instance().text(key); };
    }
    for (const WordedPattern& worded : wordedPatterns()) {
        const QRegularExpressionMatch match = worded.pattern.match(text);
        if (!match.hasMatch())
            continue;
        // A text filled in may itself be a message of the catalogue ("Sign-in failed: No connection"): it is
        // worded again with the rest.
        QList<std::function<QString()>> texts;
        for (int group = 1; group <= match.lastCapturedIndex(); ++group) {
            const QString filled = match.captured(group);
            std::function<QString()> again = catalogueTextWording(filled);
            texts << (again ? std::move(again) : [filled] { return filled; });
        }
        return [key = worded.key, texts] {
            QVariantList arguments;
            for (const std::function<QString()>& filled : texts)
                arguments << filled();
            return L10n::instance().current().format(key, arguments).value_or(QString());
        };
    }
    return {};
}

} // namespace qm
