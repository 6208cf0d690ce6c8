/*
 * Reduces the language setting to a bare code for processing, or to a full locale for the
 * interface.
 */
#include "presentation/providers/process_app_language.h"

#include "core/utils/display_text.h"
#include "presentation/state/display_preferences.h"

#include <QLocale>
#include <QRegularExpression>

namespace qm {

QString processAppLanguage(const QString& setting) {
    QString code = setting.trimmed();
    if (code.isEmpty() || code == u"system")
        code = deviceLocale().canonicalLanguage();
    // With no separator the index is -1 and the whole code stays; "pt-BR" is cut at 2 and gives
    // "pt".
    const qsizetype cut = code.indexOf(QRegularExpression(QStringLiteral("[_-]")));
    return (cut < 0 ? code : code.left(cut)).toLower();
}

std::optional<LocaleTag> chosenInterfaceLocale(const QString& setting) {
    const std::optional<QString> code = langCode(appLanguageFromCode(setting.trimmed()));
    if (!code)
        return std::nullopt;
    return LocaleTag::fromTag(*code);
}

} // namespace qm
