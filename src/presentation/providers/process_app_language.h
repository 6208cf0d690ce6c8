#pragma once

#include <QString>

namespace qm {

// The language code sent to processing for the user's language setting: for "system" (or no setting) the
// platform locale's language, otherwise the setting's code cut before "_" or "-"; lower case ("zh_HK" →
// "zh").
QString processAppLanguage(const QString& setting);

} // namespace qm
