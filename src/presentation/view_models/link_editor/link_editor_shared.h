#pragma once

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QString>

#include <optional>

// The log tags and the small text helpers every part of the link editor uses.
namespace qm::link_editor_shared {

inline const QString kIntakeTag = QStringLiteral("ShareIntake");
inline const QString kTag = QStringLiteral("LinkEditor");

inline const AppLocalizations& texts() {
    return L10n::instance().current();
}

inline std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

inline QString orText(const std::optional<QString>& value, const QString& fallback) {
    return value && !value->isEmpty() ? *value : fallback;
}

} // namespace qm::link_editor_shared
