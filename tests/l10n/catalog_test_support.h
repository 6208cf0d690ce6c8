#pragma once

#include "l10n/app_localizations.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace qmtest {

// The eleven catalogue locale names in their supported order.
inline const QStringList& catalogLocales() {
    static const QStringList names{"de", "en", "es", "fr", "it", "ms", "pt", "th", "vi", "zh", "zh_HK"};
    return names;
}

inline std::unique_ptr<qm::AppLocalizations> catalogFor(const QString& localeName) {
    return qm::lookupAppLocalizations(QLocale(localeName));
}

// A message by key through the generic lookup; fails the calling test when the key or arity is wrong.
inline QString message(const qm::AppLocalizations& catalog, const QString& key,
                       const QVariantList& args = {}) {
    const std::optional<QString> text = catalog.format(key, args);
    if (!text)
        ADD_FAILURE() << "no message " << key.toStdString() << " taking " << args.size() << " argument(s)";
    return text.value_or(QString());
}

inline QString message(const QString& localeName, const QString& key, const QVariantList& args = {}) {
    return message(*catalogFor(localeName), key, args);
}

// Every text of a catalogue as shown, keyed by its message key; a count is tried as 1 and as 2, so both
// plural forms are seen.
inline std::vector<std::pair<QString, QString>> allTexts(const qm::AppLocalizations& catalog) {
    std::vector<std::pair<QString, QString>> texts;
    for (int i = 0; i < catalog.keyCount(); ++i) {
        for (int count : {1, 2}) {
            QVariantList args;
            for (int p = 0; p < catalog.parameterCount(i); ++p)
                args.append(catalog.parameterIsInt(i, p) ? QVariant(count) : QVariant(QStringLiteral("x")));
            texts.emplace_back(catalog.keyAt(i), message(catalog, catalog.keyAt(i), args));
        }
    }
    return texts;
}

} // namespace qmtest
