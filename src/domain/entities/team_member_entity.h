#pragma once

#include "domain/entities/value_getter.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

// A member of a team workspace. Display name and e-mail come only from the server and are never stored.
class TeamMemberEntity {
public:
    struct Fields {
        QString workspaceId;
        QString userId;
        QString role;
        QDateTime joinedAt;
        std::optional<QString> displayName;
        std::optional<QString> email;
    };

    // Only the server-reported texts can change; both may be set back to null.
    struct CopyWith {
        ValueGetter<QString> displayName;
        ValueGetter<QString> email;
    };

    explicit TeamMemberEntity(Fields fields) : m(std::move(fields)) {}

    TeamMemberEntity copyWith(const CopyWith& changes) const;

    const QString& workspaceId() const { return m.workspaceId; }
    const QString& userId() const { return m.userId; }
    const QString& role() const { return m.role; }
    const QDateTime& joinedAt() const { return m.joinedAt; }
    const std::optional<QString>& displayName() const { return m.displayName; }
    const std::optional<QString>& email() const { return m.email; }
    const Fields& fields() const { return m; }

    // The same membership: the same user in the same team.
    friend bool operator==(const TeamMemberEntity& a, const TeamMemberEntity& b) {
        return a.m.workspaceId == b.m.workspaceId && a.m.userId == b.m.userId;
    }
    QString toString() const;

private:
    Fields m;
};

size_t qHash(const TeamMemberEntity& member, size_t seed = 0) noexcept;

} // namespace qm
