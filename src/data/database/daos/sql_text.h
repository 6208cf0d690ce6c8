#pragma once

#include <QString>

namespace qm::sqltext {

// "?, ?, ?" for `count` positional parameters.
QString placeholders(qsizetype count);

// A LIKE pattern that matches `text` anywhere, with "%", "_" and the escape character in `text` standing
// for themselves. Always bind it as a parameter and follow the LIKE with likeEscape().
QString likeContaining(const QString& text);
// The ESCAPE clause that goes with likeContaining(): " ESCAPE '\'".
QString likeEscape();

// `column` lower-cased on the database side exactly as QString::toLower() lower-cases the argument it is
// compared with (SQL's own LOWER and LIKE fold only A-Z, so "Москва" would never equal "москва").
QString lowerCased(const QString& column);
// "<column lower-cased> LIKE ? ESCAPE '\'": bind likeContaining() of a text lower-cased by the application.
QString lowerCasedContains(const QString& column);

// A workspace condition on `column`: "column = ?", or with `includeNull` "(column = ? OR column IS NULL)".
QString workspaceCondition(const QString& column, bool includeNull);

} // namespace qm::sqltext
