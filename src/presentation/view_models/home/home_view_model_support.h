#pragma once

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QString>

namespace qm::home {

// The tag of the home screen's log lines.
inline const QString kLogTag = QStringLiteral("HomeScreen");

// The message catalogue of the interface language now.
inline const AppLocalizations& catalog() {
    return L10n::instance().current();
}

} // namespace qm::home
