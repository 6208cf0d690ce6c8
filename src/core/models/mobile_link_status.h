/*
 * Holds the processing status of one link as a read-only value, with the suggestions for its
 * title, description and tags. Callers get one from fromJson, which fills a Fields and moves it
 * into the private constructor. The accessors then hand out const references that are valid as
 * long as the object.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class QJsonObject;

namespace qm {

// The processing status of one link.
class MobileLinkStatus {
public:
    struct Fields {
        QString id;
        // Empty in a bare Fields; fromJson puts "none" here for null.
        QString aiProcessingState;
        std::optional<QDateTime> aiProcessedAt;
        std::optional<QString> suggestedTitle;
        std::optional<QString> suggestedDescription;
        // Empty both for an empty array and for a value that is no array.
        QStringList suggestedTagNames;
        std::optional<QString> contentLanguage;
        std::optional<QString> categoryId;
    };

    // "id", "ai_processing_state" and the suggested texts must be strings or null: anything else throws
    // MalformedDataException.
    static MobileLinkStatus fromJson(const QJsonObject& json);

    const Fields& fields() const { return m; }
    const QString& id() const { return m.id; }
    const QString& aiProcessingState() const { return m.aiProcessingState; }
    const std::optional<QDateTime>& aiProcessedAt() const { return m.aiProcessedAt; }
    const std::optional<QString>& suggestedTitle() const { return m.suggestedTitle; }
    const std::optional<QString>& suggestedDescription() const { return m.suggestedDescription; }
    const QStringList& suggestedTagNames() const { return m.suggestedTagNames; }
    const std::optional<QString>& contentLanguage() const { return m.contentLanguage; }
    const std::optional<QString>& categoryId() const { return m.categoryId; }

private:
    explicit MobileLinkStatus(Fields fields) : m(std::move(fields)) {}

    Fields m;
};

} // namespace qm
