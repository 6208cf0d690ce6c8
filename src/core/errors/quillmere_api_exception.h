#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qm {

// Every failed call of the application's own API: what the server said in its error envelope. Callers branch
// on statusCode() and code(). Not an AppException; an expected failure for the wrappers.
class QuillmereApiException : public std::runtime_error {
public:
    struct Fields {
        std::optional<int> statusCode;
        std::optional<QString> code;
        std::optional<QString> details;
        std::optional<QList<QJsonObject>> blocked;
        std::optional<QString> existingLinkId;
    };

    explicit QuillmereApiException(QString message, Fields fields = {});

    const QString& message() const noexcept { return m_message; }
    std::optional<int> statusCode() const noexcept { return m_fields.statusCode; }
    const std::optional<QString>& code() const noexcept { return m_fields.code; }
    const std::optional<QString>& details() const noexcept { return m_fields.details; }
    const std::optional<QList<QJsonObject>>& blocked() const noexcept { return m_fields.blocked; }
    const std::optional<QString>& existingLinkId() const noexcept { return m_fields.existingLinkId; }

    // Builds the exception from a failed request: its status (none without an answer), the HTTP client's
    // message of the failure (empty: "Network error") and the decoded answer body (undefined or null when
    // there was none). Reads every envelope shape the API uses; never throws.
    static QuillmereApiException fromRequestFailure(std::optional<int> statusCode,
                                                    const QString& clientMessage, const QJsonValue& body);

    // The structured error of shapes "error": {...}, "detail": {"error": {...}} and
    // "detail": {"error": "<code>", "message": ...}; nothing for any other body.
    static std::optional<QJsonObject> parseStructuredError(const QJsonObject& body);
    // Absent stays absent, text stays text, anything else is its compact JSON text.
    static std::optional<QString> stringifyDetailsField(const QJsonValue& value);

    // "QuillmereApiException(<status or null>): <message>[ [<code>]][ (<details>)]"
    QString toString() const;

private:
    QString m_message;
    Fields m_fields;
};

} // namespace qm
