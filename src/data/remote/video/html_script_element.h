#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qm {

// A script element of an HTML page: its id attribute (empty when none) and its text.
struct HtmlScriptElement {
    QString id;
    QString text;

    // Every script element of the page, in document order.
    static QList<HtmlScriptElement> allIn(const QByteArray& html);
};

// The JSON object literal that follows the first `marker` in a script text ("var data = {...};"), as text;
// none when there is no complete object after it. Strings inside the object may hold braces.
std::optional<QString> jsonObjectAfter(const QString& script, const QString& marker);

} // namespace qm
