#pragma once

// What every part of the detail page's view model shares: its log tag, the catalogue, the trimming of
// optional texts. Private to the files that implement LinkDetailViewModel.

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QString>

#include <optional>

namespace qm::link_detail {

inline const QString& logTag() {
    static const QString tag = QStringLiteral("LinkDetail");
    return tag;
}

inline const AppLocalizations& texts() {
    return L10n::instance().current();
}

inline QString trimmedOr(const std::optional<QString>& value) {
    return value.value_or(QString()).trimmed();
}

} // namespace qm::link_detail
