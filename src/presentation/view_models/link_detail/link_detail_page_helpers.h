#pragma once

// What every part of the detail page's view model shares: its log tag, the catalogue, the trimming of
// optional texts. Private to the files that implement LinkDetailViewModel.

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QString>

#include <algorithm>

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

// Whether the text holds anything but blanks, without copying it (a description can be a megabyte, and the
// page asks on every change).
inline bool hasText(const std::optional<QString>& value) {
    if (!value)
        return false;
    return std::any_of(value->cbegin(), value->cend(), [](QChar c) { return !c.isSpace(); });
}

} // namespace qm::link_detail
