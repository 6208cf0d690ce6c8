/*
 * Turns a stored failure into one short text by rethrowing it and choosing the form by its type; a
 * null pointer gives an empty string.
 */
#include "data/remote/remote_error_summary.h"

#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"

namespace qm {

namespace {

// The ellipsis comes on top of the limit: with maxChars 64, a text of 64 stays whole and one of 65
// becomes 64 plus the ellipsis.
QString cut(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars)
        return text;
    return text.left(maxChars) + QStringLiteral("…");
}

} // namespace

QString remoteErrorSummary(const std::exception_ptr& error, qsizetype maxMessageChars) {
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const QuillmereApiException& e) {
        // Status 403 with code "workspace_access_revoked" gives "QuillmereApiException(403)
        // [workspace_access_revoked]: " followed by the message.
        QString text = QStringLiteral("QuillmereApiException(") +
                       (e.statusCode() ? QString::number(*e.statusCode()) : QStringLiteral("null")) +
                       QStringLiteral(")");
        if (e.code())
            text += QStringLiteral(" [") + cut(*e.code(), 64) + u']';
        return text + QStringLiteral(": ") + cut(e.message(), maxMessageChars);
    } catch (...) {
        return cut(errorText(error), maxMessageChars);
    }
}

} // namespace qm
