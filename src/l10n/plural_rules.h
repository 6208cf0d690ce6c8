#pragma once

#include <QStringView>

namespace qm::l10n {

// Whether a count takes the "one" form of a plural message in the locale ("de", …, "zh_HK"): always for
// exactly 1, otherwise when the locale's CLDR plural category for the count is "one" (French 0, for example).
// "pt" is the European Portuguese catalogue and follows that language's rules.
bool pluralSelectsOne(QStringView localeName, qint64 count);

} // namespace qm::l10n
