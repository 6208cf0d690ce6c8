/*
 * Carries the outcome of joining a team as a value: callers fill Fields, hand it over, and read it
 * back through const accessors.
 */
#pragma once

#include <QString>

namespace qm {

// The outcome of joining a team through an invite.
class AcceptInviteResult {
public:
    struct Fields {
        QString workspaceId;
        // Stands when the caller sets no role.
        QString role = QStringLiteral("member");
        bool alreadyMember = false;
    };

    explicit AcceptInviteResult(Fields fields) : m(std::move(fields)) {}

    const QString& workspaceId() const { return m.workspaceId; }
    const QString& role() const { return m.role; }
    bool alreadyMember() const { return m.alreadyMember; }
    const Fields& fields() const { return m; }

    // A field added to Fields must be compared here, and may enter qHash only if it is.
    friend bool operator==(const AcceptInviteResult& a, const AcceptInviteResult& b) {
        return a.m.workspaceId == b.m.workspaceId && a.m.role == b.m.role &&
               a.m.alreadyMember == b.m.alreadyMember;
    }

private:
    Fields m;
};

size_t qHash(const AcceptInviteResult& result, size_t seed = 0) noexcept;

} // namespace qm
