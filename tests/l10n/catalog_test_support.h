#pragma once

#include "l10n/app_localizations.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>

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

} // namespace qmtest
