#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace qm {

// A conflict that the server keeps until the user settles it.
class MobileSyncConflict {
public:
    struct Fields {
        QString id;
        QString userId;
        QString entityType; // "link", "category", "tag"
        QString entityId;
        QJsonObject localVersion;  // empty when the server sent none
        QJsonObject remoteVersion; // empty when the server sent none
        QString resolution;        // "pending" until settled
        std::optional<QDateTime> resolvedAt;
        QDateTime createdAt;
    };

    // "id", "user_id", "entity_type", "entity_id" and "resolution" must be strings and the versions objects
    // or null: anything else throws MalformedDataException.
    static MobileSyncConflict fromJson(const QJsonObject& json);

    const Fields& fields() const { return m; }
    const QString& id() const { return m.id; }
    const QString& userId() const { return m.userId; }
    const QString& entityType() const { return m.entityType; }
    const QString& entityId() const { return m.entityId; }
    const QJsonObject& localVersion() const { return m.localVersion; }
    const QJsonObject& remoteVersion() const { return m.remoteVersion; }
    const QString& resolution() const { return m.resolution; }
    const std::optional<QDateTime>& resolvedAt() const { return m.resolvedAt; }
    const QDateTime& createdAt() const { return m.createdAt; }

private:
    explicit MobileSyncConflict(Fields fields) : m(std::move(fields)) {}

    Fields m;
};

} // namespace qm
