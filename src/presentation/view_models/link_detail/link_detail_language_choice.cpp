/*
 * Turns a stored content-language code into the picker's rows, the selected row and the code that
 * a choice yields. currentValue() reduces the stored code to a picker value, and optionCodes()
 * builds the rows around it. options(), currentIndex() and choose() each rebuild that list from
 * m_code, so a row number means the same in all three while the code is unchanged. choose() stores
 * nothing: the selection moves only when setCode() receives a different code.
 */
#include "presentation/view_models/link_detail/link_detail_language_choice.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/language_follow.h"

#include <QRegularExpression>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace qm {

namespace {

const QStringList kCodes{u"en"_s, u"de"_s, u"fr"_s, u"it"_s, u"es"_s,
                         u"pt"_s, u"th"_s, u"ms"_s, u"vi"_s, u"zh"_s};

} // namespace

LinkDetailLanguageChoice::LinkDetailLanguageChoice(QObject* parent) : QObject(parent) {
    // The unknown language's entry is worded in the interface language.
    rewordOnLanguageChange(this, &LinkDetailLanguageChoice::changed);
}

void LinkDetailLanguageChoice::setCode(const QString& code) {
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT changed();
}

// Splits at "-" or "_" in lower case: "pt-BR" gives "pt", "zh_TW" gives "zh-hant", "zh-CN" gives
// "zh", and a blank code gives "".
QString LinkDetailLanguageChoice::currentValue(const QString& stored) {
    static const QRegularExpression separators(u"[-_]"_s);
    const QStringList parts = stored.trimmed().toLower().split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QString primary = parts.front();
    if (primary == u"zh") {
        for (const QString& part : parts.mid(1)) {
            if (part == u"hant" || part == u"tw" || part == u"hk" || part == u"mo")
                return u"zh-hant"_s;
        }
        return primary;
    }
    return primary;
}

// Row 0 is the unknown language and the ten fixed codes follow. "fil" is appended as row 11, while
// "pt-BR" adds nothing because "pt" is already there.
QStringList LinkDetailLanguageChoice::optionCodes(const QString& stored) {
    QStringList codes{QString()};
    codes += kCodes;
    const QString current = currentValue(stored);
    if (!current.isEmpty() && !codes.contains(current))
        codes.append(current);
    return codes;
}

QString LinkDetailLanguageChoice::labelFor(const QString& code) {
    if (code.isEmpty())
        return L10n::instance().current().detailContentLanguageUnknown();
    static const QHash<QString, QString> names{
        {u"en"_s, u"English"_s},       {u"de"_s, u"Deutsch"_s},
        {u"fr"_s, u"Français"_s},      {u"it"_s, u"Italiano"_s},
        {u"es"_s, u"Español"_s},       {u"pt"_s, u"Português (Portugal)"_s},
        {u"th"_s, u"ไทย"_s},           {u"ms"_s, u"Bahasa Melayu"_s},
        {u"vi"_s, u"Tiếng Việt"_s},    {u"zh"_s, u"简体中文"_s},
        {u"zh-hant"_s, u"繁體中文"_s}, {u"zh_hk"_s, u"繁體中文（香港）"_s},
    };
    return names.value(code.toLower(), code.toUpper());
}

QVariantList LinkDetailLanguageChoice::options() const {
    QVariantList list;
    for (const QString& code : optionCodes(m_code))
        list.append(QVariantMap{{u"code"_s, code}, {u"label"_s, labelFor(code)}});
    return list;
}

// Never -1, since optionCodes() appends the current value when it is absent.
int LinkDetailLanguageChoice::currentIndex() const {
    return int(optionCodes(m_code).indexOf(currentValue(m_code)));
}

// Null and "" differ: "" picks the unknown language. With "pt-BR" stored, choosing row 6 ("pt")
// gives null, so the fuller code is not overwritten.
QVariant LinkDetailLanguageChoice::choose(int index) const {
    const QStringList codes = optionCodes(m_code);
    if (index < 0 || index >= codes.size() || index == currentIndex())
        return {};
    return codes.at(index);
}

} // namespace qm
