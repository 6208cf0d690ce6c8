#include "l10n/plural_rules.h"

#include <QString>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <map>
#include <memory>
#include <string>

namespace qm::l10n {

namespace {

// The locale whose rules a catalogue follows. The "pt" catalogue is written in European Portuguese, where
// only 1 is singular ("0 ficheiros"); the rules of "pt" alone are Brazilian Portuguese's, where 0 is too.
std::string rulesLocaleOf(QStringView localeName) {
    if (localeName == u"pt")
        return "pt_PT";
    return localeName.toString().toStdString();
}

// One rule set per locale and thread, built on first use; the catalogue is read on every screen build.
const icu::PluralRules* rulesFor(QStringView localeName) {
    thread_local std::map<std::string, std::unique_ptr<icu::PluralRules>> cache;
    const std::string name = rulesLocaleOf(localeName);
    auto it = cache.find(name);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(
            icu::PluralRules::forLocale(icu::Locale(name.c_str()), status));
        if (U_FAILURE(status))
            rules.reset();
        it = cache.emplace(name, std::move(rules)).first;
    }
    return it->second.get();
}

} // namespace

bool pluralSelectsOne(QStringView localeName, qint64 count) {
    if (count == 1)
        return true;
    const icu::PluralRules* rules = rulesFor(localeName);
    if (!rules)
        return false;
    return rules->select(static_cast<double>(count)) == icu::UnicodeString(u"one");
}

} // namespace qm::l10n
