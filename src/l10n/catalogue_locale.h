#pragma once

#include "core/utils/display_text.h"

#include <QString>

#include <functional>
#include <optional>

namespace qm {

// The locale of the global category catalogue for a locale text ("de-CH", "zh_Hant_HK", "pt_BR", ...): one of
// "en", "de", "fr", "it", "es", "pt", "th", "ms", "vi", "zh", "zh_HK"; "en" for anything else. Never fails.
QString normalizeGlobalCategoryLocale(const QString& locale);

// Answers the catalogue locale whenever a sync asks for it, afresh at every call, so a change of the
// interface language between two syncs is seen by the second without rebuilding anything. The chosen
// interface locale is read without subscribing to it; when the user follows the system, the platform's locale
// is read instead. Only language and region count: the script is ignored ("zh-Hant" alone is "zh").
class CatalogueLocaleReader {
public:
    // The interface locale the user chose, or nothing when the application follows the system language.
    using ChosenLocale = std::function<std::optional<LocaleTag>()>;
    // The platform's current primary locale.
    using PlatformLocale = std::function<LocaleTag()>;

    explicit CatalogueLocaleReader(ChosenLocale chosen, PlatformLocale platform = &deviceLocale);

    QString operator()() const;

private:
    ChosenLocale m_chosen;
    PlatformLocale m_platform;
};

} // namespace qm
