#pragma once

#include "domain/entities/extracted_url_entity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// The answer of the link-processing endpoint.
struct ProcessingResponse {
    QString linkId;
    QString transactionId;
    std::optional<QString> suggestedTitle;
    std::optional<QString> contentDescription;
    std::optional<QString> contentSummary;
    std::optional<QString> contentFormat;
    std::optional<QString> contentAccess;
    std::optional<QString> suggestedCategoryName;
    std::optional<QStringList> suggestedTagNames;
    std::optional<QList<ExtractedUrlEntity>> extractedUrls;
    std::optional<QString> aiModelUsed;
    QString state = QStringLiteral("failed");
    std::optional<QString> stateMessage;
    std::optional<QString> resolvedUrl;
    std::optional<QString> contentLanguage;
    std::optional<QString> categoryId;

    // Throws MalformedDataException when the value is not an object, "link_id" or "transaction_id"
    // is missing, or a value has another JSON type than the endpoint documents.
    static ProcessingResponse fromJson(const QJsonValue& json);
    QJsonObject toJson() const;

    bool isSuccess() const { return state == u"completed" || state == u"partial"; }
    // The processing state stored on the link after a success.
    QString storedAiProcessingState() const {
        return state == u"partial" ? QStringLiteral("partial") : QStringLiteral("completed");
    }
    // "ProcessingResponse(linkId: <id>, state: <state>)"
    QString toString() const;
};

} // namespace qm
