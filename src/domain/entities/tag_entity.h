#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

// A label of links; belongs to a workspace, or to none for tags made without one.
class TagEntity {
public:
    struct Fields {
        QString id;
        QString userId;
        QString name;
        QDateTime createdAt;
        std::optional<QString> workspaceId;
        int linkCount = 0; // filled in only by reads that count associations
    };

    explicit TagEntity(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const QString& userId() const { return m.userId; }
    const QString& name() const { return m.name; }
    const QDateTime& createdAt() const { return m.createdAt; }
    const std::optional<QString>& workspaceId() const { return m.workspaceId; }
    int linkCount() const { return m.linkCount; }
    const Fields& fields() const { return m; }

    // Tags are the same tag when their ids are equal.
    friend bool operator==(const TagEntity& a, const TagEntity& b) { return a.m.id == b.m.id; }
    QString toString() const;

private:
    Fields m;
};

size_t qHash(const TagEntity& tag, size_t seed = 0) noexcept;

} // namespace qm
