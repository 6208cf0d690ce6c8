/*
 * Builds SQL conditions and LIKE patterns as text; in the conditions a value stays a "?" that the
 * caller binds in the same order, while column names are pasted in as given.
 */
#include "data/database/daos/sql_text.h"

#include "data/database/connection/sqlite_session.h"

#include <QStringList>

namespace qm::sqltext {

namespace {
constexpr QChar kEscape = QLatin1Char('\\');
}

// A count of 3 gives "?, ?, ?", 7 characters of the 9 reserved; 0 gives an empty text.
QString placeholders(qsizetype count) {
    QString text;
    text.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

// For example "50%_a" becomes "%50\%\_a%", and an empty text becomes "%%", which matches any name
// that is not NULL.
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

QString lowerCased(const QString& column) {
    return QLatin1String(SqliteSession::kLowerFunction) + QLatin1Char('(') + column + QLatin1Char(')');
}

QString lowerCasedContains(const QString& column) {
    return lowerCased(column) + QStringLiteral(" LIKE ?") + likeEscape();
}

QString workspaceCondition(const QString& column, bool includeNull) {
    if (!includeNull)
        return column + QStringLiteral(" = ?");
    // Callers join this with AND, which binds tighter than OR, so the parentheses must stay.
    return QStringLiteral("(") + column + QStringLiteral(" = ? OR ") + column + QStringLiteral(" IS NULL)");
}

} // namespace qm::sqltext
