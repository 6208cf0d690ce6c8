#pragma once

#include <QString>

#include <optional>

namespace qm {

struct LocaleTag;

// The language code sent to processing for the user's language setting: for "system" (or no setting) the
// platform locale's language, otherwise the setting's code cut before "_" or "-"; lower case ("zh_HK" →
// "zh").
QString processAppLanguage(const QString& setting);

// The interface locale the language setting chooses, region included ("zh_HK" is Chinese of Hong Kong);
// none when the application follows the system ("system", no setting, or a code of no interface language).
std::optional<LocaleTag> chosenInterfaceLocale(const QString& setting);

} // namespace qm
