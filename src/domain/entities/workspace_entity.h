#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

// A personal or team workspace as the device knows it. Role and member count come only from the server.
class WorkspaceEntity {
public:
    static inline const QString kPersonalKind = QStringLiteral("personal");
    static inline const QString kTeamKind = QStringLiteral("team");

    struct Fields {
        QString id;
        QString kind;
        std::optional<QString> name;
        QString ownerId; // empty when a team's owner is not known on the device
        int maxTeamSize = 1;
        bool isDeleted = false;
        QDateTime createdAt;
        QDateTime updatedAt;
        int version = 1;
        std::optional<QString> role;
        std::optional<int> memberCount;
    };

    explicit WorkspaceEntity(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const QString& kind() const { return m.kind; }
    const std::optional<QString>& name() const { return m.name; }
    const QString& ownerId() const { return m.ownerId; }
    int maxTeamSize() const { return m.maxTeamSize; }
    bool isDeleted() const { return m.isDeleted; }
    const QDateTime& createdAt() const { return m.createdAt; }
    const QDateTime& updatedAt() const { return m.updatedAt; }
    int version() const { return m.version; }
    const std::optional<QString>& role() const { return m.role; }
    const std::optional<int>& memberCount() const { return m.memberCount; }
    const Fields& fields() const { return m; }

    bool isTeam() const { return m.kind == kTeamKind; }
    bool isPersonal() const { return m.kind == kPersonalKind; }

    friend bool operator==(const WorkspaceEntity& a, const WorkspaceEntity& b) { return a.m.id == b.m.id; }
    // "WorkspaceEntity(id: …, kind: …, name: …)", a missing name written as null.
    QString toString() const;

private:
    Fields m;
};

size_t qHash(const WorkspaceEntity& workspace, size_t seed = 0) noexcept;

} // namespace qm
