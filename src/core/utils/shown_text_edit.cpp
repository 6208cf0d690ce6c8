#include "core/utils/shown_text_edit.h"

#include <algorithm>
#include <utility>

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

// Where the shown positions `a` and `b` (a <= b <= shown.size()) start in the stored text, walking the whole
// text to check that `shown` is a reading of `stored`. A "\r\n" is one shown "\n", so no position ever falls
// between its two characters.
std::optional<std::pair<qsizetype, qsizetype>> storedStarts(const QString& stored, const QString& shown, qsizetype a,
                                                            qsizetype b) {
    const QChar* s = stored.constData();
    const qsizetype n = stored.size();
    const QChar* v = shown.constData();
    const qsizetype m = shown.size();
    qsizetype from = n;
    qsizetype to = n;
    qsizetype i = 0;
    for (qsizetype j = 0; j < m; ++j) {
        if (i >= n)
            return std::nullopt;
        if (j == a)
            from = i;
        if (j == b)
            to = i;
        if (v[j] == QLatin1Char('\n') && s[i] == QLatin1Char('\r') && i + 1 < n && s[i + 1] == QLatin1Char('\n'))
            i += 2;
        else if (readsAs(s[i], v[j]))
            ++i;
        else
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    return std::pair{from, to};
}

} // namespace

std::optional<QString> applyShownEdit(const QString& stored, const QString& shown, const QString& edited) {
    // Most texts hold nothing the field reads differently.
    if (stored == shown)
        return edited;
    const qsizetype shortest = std::min(shown.size(), edited.size());
    const QChar* v = shown.constData();
    const QChar* e = edited.constData();
    qsizetype head = 0;
    while (head < shortest && v[head] == e[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shortest - head && v[shown.size() - 1 - tail] == e[edited.size() - 1 - tail])
        ++tail;
    const auto starts = storedStarts(stored, shown, head, shown.size() - tail);
    if (!starts)
        return std::nullopt;
    auto [from, to] = *starts;
    // A lone "\r" kept before a "\n" that now follows it would read as one line end with it, and a line end
    // the person sees would be gone: the splice takes that "\r" in, as the "\n" the field showed for it (and
    // so on back while the same holds). A typed "\r" before a kept "\n" the same way.
    const auto midAt = [&](qsizetype fromEdited, qsizetype toEdited) {
        return QStringView(edited).mid(fromEdited, toEdited - fromEdited);
    };
    const auto firstAfter = [&](qsizetype h) {
        const QStringView mid = midAt(h, edited.size() - tail);
        return !mid.isEmpty() ? mid.front() : (to < stored.size() ? stored.at(to) : QChar());
    };
    while (from > 0 && head > 0 && stored.at(from - 1) == QLatin1Char('\r') && firstAfter(head) == QLatin1Char('\n')) {
        --from;
        --head;
    }
    while (tail > 0 && to < stored.size() && stored.at(to) == QLatin1Char('\n')) {
        const QStringView mid = midAt(head, edited.size() - tail);
        const QChar last = !mid.isEmpty() ? mid.back() : (from > 0 ? stored.at(from - 1) : QChar());
        if (last != QLatin1Char('\r'))
            break;
        ++to;
        --tail;
    }
    QString result;
    result.reserve(from + (edited.size() - head - tail) + (stored.size() - to));
    result.append(QStringView(stored).left(from));
    result.append(QStringView(edited).mid(head, edited.size() - head - tail));
    result.append(QStringView(stored).mid(to));
    return result;
}

} // namespace qm
