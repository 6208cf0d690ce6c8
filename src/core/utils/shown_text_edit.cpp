#include "core/utils/shown_text_edit.h"

#include <algorithm>
#include <vector>

namespace qm {

namespace {

// A character the field shows as `shown` in place of the stored one.
bool readsAs(QChar stored, QChar shown) {
    if (stored == shown)
        return true;
    if (stored == QChar::Nbsp)
        return shown == QLatin1Char(' ');
    const bool breaks = stored == QLatin1Char('\r') || stored == QChar::LineSeparator ||
                        stored == QChar::ParagraphSeparator;
    return breaks && shown == QLatin1Char('\n');
}

// Where each character of the shown text starts in the stored text, plus the end of both. A "\r\n" is one
// shown "\n", so no position ever falls between its two characters.
std::optional<std::vector<qsizetype>> storedStarts(const QString& stored, const QString& shown) {
    std::vector<qsizetype> starts;
    starts.reserve(static_cast<size_t>(shown.size()) + 1);
    qsizetype i = 0;
    for (const QChar c : shown) {
        if (i >= stored.size())
            return std::nullopt;
        starts.push_back(i);
        if (c == QLatin1Char('\n') && stored.at(i) == QLatin1Char('\r') && i + 1 < stored.size() &&
            stored.at(i + 1) == QLatin1Char('\n'))
            i += 2;
        else if (readsAs(stored.at(i), c))
            ++i;
        else
            return std::nullopt;
    }
    if (i != stored.size())
        return std::nullopt;
    starts.push_back(i);
    return starts;
}

} // namespace

std::optional<QString> applyShownEdit(const QString& stored, const QString& shown, const QString& edited) {
    const std::optional<std::vector<qsizetype>> starts = storedStarts(stored, shown);
    if (!starts)
        return std::nullopt;
    const qsizetype shortest = std::min(shown.size(), edited.size());
    qsizetype head = 0;
    while (head < shortest && shown.at(head) == edited.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shortest - head && shown.at(shown.size() - 1 - tail) == edited.at(edited.size() - 1 - tail))
        ++tail;
    const qsizetype from = (*starts)[static_cast<size_t>(head)];
    const qsizetype to = (*starts)[static_cast<size_t>(shown.size() - tail)];
    QString result;
    result.reserve(from + (edited.size() - head - tail) + (stored.size() - to));
    result.append(QStringView(stored).left(from));
    result.append(QStringView(edited).mid(head, edited.size() - head - tail));
    result.append(QStringView(stored).mid(to));
    return result;
}

} // namespace qm
