#include "data/database/daos/sql_text.h"

#include <QStringList>

namespace qm::sqltext {

namespace {
constexpr QChar kEscape = QLatin1Char('\\');
}

QString placeholders(qsizetype count) {
    QString text;
    text.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

QString likeContaining(const QString& text) {
    QString pattern;
    pattern.reserve(text.size() + 8);
    pattern += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == kEscape)
            pattern += kEscape;
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

QString likeEscape() {
    return QStringLiteral(" ESCAPE '\\'");
}

QString workspaceCondition(const QString& column, bool includeNull) {
    if (!includeNull)
        return column + QStringLiteral(" = ?");
    return QStringLiteral("(") + column + QStringLiteral(" = ? OR ") + column + QStringLiteral(" IS NULL)");
}

} // namespace qm::sqltext
