/*
 * Reads a category's colour text through successive checks, any of which can end in no colour,
 * which resolveCategoryColor then turns into the fallback.
 */
#include "presentation/helpers/category_color.h"

namespace qm {

std::optional<QColor> parseCategoryColor(const QString& text) {
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits = digits.mid(1);
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    // Checked by hand because toUInt in base 16 also accepts forms such as "0x12AB", which has six
    // characters.
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex)
            return std::nullopt;
    }
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // "FF8800" becomes 0xFFFF8800, while "80FF8800" keeps its own alpha of 0x80.
    const quint32 argb = digits.size() == 6 ? (0xFF000000u | value) : value;
    if (qAlpha(argb) == 0)
        return std::nullopt;
    return QColor::fromRgba(argb);
}

QColor resolveCategoryColor(const std::optional<QString>& text, const QColor& fallback) {
    if (!text)
        return fallback;
    return parseCategoryColor(*text).value_or(fallback);
}

} // namespace qm
