// Teams, members and invites.
#include "fakes/backend/fake_api_backend.h"

#include "fakes/backend/fake_api_rows.h"
#include "fakes/backend/fake_auth_registry.h"

#include "core/utils/team_invite_link.h"

#include <QJsonArray>
#include <QUuid>

namespace qmtest {

using namespace fakerows;

// The role is the one `userId` holds, so the same team reads differently for different callers. A
// user missing from `members` is shown as "member" rather than with an empty role.
QJsonObject FakeApiBackend::teamJson(const FakeWorkspace& team, const QString& userId) const {
    return QJsonObject{{"id", team.id},
                       {"name", team.name},
                       {"role", team.members.value(userId, QStringLiteral("member"))},
                       {"member_count", int(team.members.size())},
                       {"created_at", timeText(team.createdAt)},
                       {"max_team_size", team.maxTeamSize}};
}

void FakeApiBackend::registerTeamRoutes() {
    // The team list (also reached by the extension client under the same path).
    mobileRoute("GET", "/teams", [this](const FakeHttpRequest& request) {
        // These pointers refer to entries inside m_state.workspaces, so nothing may add or remove
        // workspaces until the answer is built.
        QList<const FakeWorkspace*> teams;
        for (const FakeWorkspace& workspace : std::as_const(m_state.workspaces)) {
            // Personal workspaces and deleted teams stay in the same container, so they have to be
            // filtered out here.
            if (!workspace.personal && !workspace.deleted && workspace.members.contains(request.userId))
                teams.append(&workspace);
        }
        // Teams created at the same instant are ordered by id, which makes the list the same on
        // every call whatever order the container yields.
        std::sort(teams.begin(), teams.end(), [](const FakeWorkspace* a, const FakeWorkspace* b) {
            return a->createdAt != b->createdAt ? a->createdAt < b->createdAt : a->id < b->id;
        });
        QJsonArray data;
        for (const FakeWorkspace* team : teams)
            data.append(teamJson(*team, request.userId));
        return FakeHttpResponse::json(QJsonObject{{"data", data}});
    });
    mobileRoute("POST", "/teams", [this](const FakeHttpRequest& request) {
        // A missing or non-string name becomes an empty string and one made of spaces trims to
        // one, so all of these get invalid_name.
        const QString name = request.json().toObject().value("name").toString().trimmed();
        if (name.isEmpty())
            return badRequest("invalid_name", "name is required");
        const QString id = addTeam(request.userId, name);
        return FakeHttpResponse::json(
            QJsonObject{{"data", teamJson(m_state.workspaces.value(id), request.userId)}});
    });

    // A team the caller may act on: 404 when unknown, 403 revoked when not a member, 403 when an owner is
    // needed.
    auto teamFor = [this](const FakeHttpRequest& request, bool ownerOnly,
                          FakeHttpResponse& refusal) -> FakeWorkspace* {
        // The checks go from existence to membership to role, so a deleted team answers 404 even
        // to its owner. `refusal` is filled only when the result is null, and the caller must then
        // return it.
        auto it = m_state.workspaces.find(request.param("teamId"));
        if (it == m_state.workspaces.end() || it->personal || it->deleted) {
            refusal = notFound("Team not found");
            return nullptr;
        }
        if (!it->members.contains(request.userId)) {
            refusal = revoked(it->id);
            return nullptr;
        }
        if (ownerOnly && it->members.value(request.userId) != u"owner") {
            refusal = FakeHttpResponse::error(403, "forbidden", "Only an owner can do this");
            return nullptr;
        }
        // Points at the stored workspace, not a copy, so a handler's changes persist. Use it only
        // within the request, before workspaces are added or removed.
        return &*it;
    };

    // Handlers run after registerTeamRoutes has returned, so they capture teamFor by value; a
    // reference to this local would dangle.
    mobileRoute("DELETE", "/teams/{teamId}", [teamFor](const FakeHttpRequest& request) {
        FakeHttpResponse refusal;
        FakeWorkspace* team = teamFor(request, true, refusal);
        if (!team)
            return refusal;
        // Only the flag is set and the entry stays with its members and invites. teamFor and
        // inviteFor turn the flag into a 404, so a second DELETE gets 404 instead of 204.
        team->deleted = true;
        return FakeHttpResponse::empty(204);
    });
    mobileRoute("POST", "/teams/{teamId}/dissolve", [this, teamFor](const FakeHttpRequest& request) {
        FakeHttpResponse refusal;
        FakeWorkspace* team = teamFor(request, true, refusal);
        if (!team)
            return refusal;
        // Without a script the team is dissolved on the first request.
        QJsonObject answer{{"status", "done"}, {"done", 1}, {"total", 1}};
        // Each request uses up one scripted answer, but the last one is kept and repeated. With
        // two entries, the first request takes entry one and every later request that gets this
        // far sees entry two.
        if (!m_dissolveScript.isEmpty())
            answer = m_dissolveScript.size() > 1 ? m_dissolveScript.takeFirst() : m_dissolveScript.first();
        // The answer's own status decides, so the team stays usable while the script reports
        // anything else. Once it is "done", a further request is refused with 404 by teamFor.
        if (answer.value("status").toString() == u"done")
            team->deleted = true;
        return FakeHttpResponse::json(answer);
    });
    mobileRoute("GET", "/teams/{teamId}/members", [this, teamFor](const FakeHttpRequest& request) {
        FakeHttpResponse refusal;
        const FakeWorkspace* team = teamFor(request, false, refusal);
        if (!team)
            return refusal;
        QJsonArray data;
        for (auto it = team->members.cbegin(); it != team->members.cend(); ++it) {
            // A member id need not be known to the auth registry; the entry is then still listed,
            // with a null name and email.
            const auto user = auth().user(it.key());
            // A member without a recorded join time is shown as having joined when the team was
            // created. An empty display name is sent as null, not as an empty string.
            data.append(QJsonObject{
                {"user_id", it.key()},
                {"role", it.value()},
                {"joined_at", timeText(team->joinedAt.value(it.key(), team->createdAt))},
                {"display_name", user && !user->displayName.isEmpty() ? QJsonValue(user->displayName)
                                                                      : QJsonValue(QJsonValue::Null)},
                {"email", user ? QJsonValue(user->email) : QJsonValue(QJsonValue::Null)}});
        }
        return FakeHttpResponse::json(QJsonObject{{"data", data}});
    });
    mobileRoute("DELETE", "/teams/{teamId}/members/{userId}", [teamFor](const FakeHttpRequest& request) {
        // Owners remove anyone; a member may remove only themselves (leaving the team).
        const bool self = request.param("userId") == request.userId;
        FakeHttpResponse refusal;
        // Naming yourself needs plain membership only, while naming someone else needs the owner
        // role.
        FakeWorkspace* team = teamFor(request, !self, refusal);
        if (!team)
            return refusal;
        // teamFor has already proved the caller's own membership, so this 404 only meets an owner
        // who names somebody outside the team.
        if (!team->members.contains(request.param("userId")))
            return FakeApiBackend::notFound("Member not found");
        // Both maps are keyed by user id and must change together, or a join time would remain for
        // someone who has left.
        team->members.remove(request.param("userId"));
        team->joinedAt.remove(request.param("userId"));
        return FakeHttpResponse::empty(204);
    });
    mobileRoute("GET", "/teams/{teamId}/invites", [this, teamFor](const FakeHttpRequest& request) {
        FakeHttpResponse refusal;
        const FakeWorkspace* team = teamFor(request, false, refusal);
        if (!team)
            return refusal;
        QList<FakeInvite> invites;
        // Invites of all teams share one container, so they are picked by team id. Revoked,
        // expired and used-up invites are listed too, without their tokens.
        for (const FakeInvite& invite : std::as_const(m_state.invites)) {
            if (invite.teamId == team->id)
                invites.append(invite);
        }
        std::sort(invites.begin(), invites.end(), [](const FakeInvite& a, const FakeInvite& b) {
            return a.createdAt < b.createdAt || (a.createdAt == b.createdAt && a.id < b.id);
        });
        QJsonArray data;
        for (const FakeInvite& invite : invites)
            data.append(QJsonObject{{"id", invite.id},
                                    {"uses", invite.uses},
                                    {"max_uses", invite.maxUses},
                                    {"expires_at", timeText(invite.expiresAt)},
                                    {"created_at", timeText(invite.createdAt)},
                                    {"created_by", invite.createdBy},
                                    {"revoked_at", timeValue(invite.revokedAt)}});
        return FakeHttpResponse::json(QJsonObject{{"data", data}});
    });
    mobileRoute("POST", "/teams/{teamId}/invites", [this, teamFor](const FakeHttpRequest& request) {
        FakeHttpResponse refusal;
        const FakeWorkspace* team = teamFor(request, true, refusal);
        if (!team)
            return refusal;
        // A missing or non-string role means "member"; any other string than the two roles is
        // refused.
        const QString role = request.json().toObject().value("role").toString(QStringLiteral("member"));
        if (role != u"owner" && role != u"member")
            return badRequest("invalid_role", "role must be owner or member");
        FakeInvite invite;
        // The id names the invite in listings, while the token is its key in m_state.invites and
        // the secret carried by the link. They are generated separately, so the id does not reveal
        // the token.
        invite.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        invite.token = QUuid::createUuid().toString(QUuid::Id128);
        invite.teamId = team->id;
        invite.role = role;
        invite.createdBy = request.userId;
        invite.createdAt = now();
        // An invite made on the 1st at noon works until just before noon on the 8th, because
        // inviteFor refuses from the expiry instant on.
        invite.expiresAt = now().addDays(7);
        m_state.invites.insert(invite.token, invite);
        const QString link = qm::teamInviteDeepLink(invite.token);
        return FakeHttpResponse::json(QJsonObject{{"token", invite.token},
                                                  {"deep_link", link},
                                                  {"qr_payload", link},
                                                  {"expires_at", timeText(invite.expiresAt)},
                                                  {"invite_id", invite.id}});
    });

    // An invite that can still be used, or the refusal.
    auto inviteFor = [this](const QString& token, FakeHttpResponse& refusal) -> FakeInvite* {
        // An invite whose team is gone looks the same as an unknown token. Revocation is tested
        // before expiry, so an invite that is both reports invite_revoked. Remaining uses are not
        // checked here but in the accept route, so a used-up invite can still be previewed.
        auto it = m_state.invites.find(token);
        if (it == m_state.invites.end() || !m_state.workspaces.contains(it->teamId) ||
            m_state.workspaces.value(it->teamId).deleted) {
            refusal = FakeHttpResponse::error(404, "invite_not_found", "Invite not found");
            return nullptr;
        }
        if (it->revokedAt) {
            refusal = FakeHttpResponse::error(410, "invite_revoked", "Invite was revoked");
            return nullptr;
        }
        if (now() >= it->expiresAt) {
            refusal = FakeHttpResponse::error(410, "invite_expired", "Invite has expired");
            return nullptr;
        }
        // The stored invite itself, so that the accept route's use count persists.
        return &*it;
    };
    mobileRoute("GET", "/invites/{token}", [this, inviteFor](const FakeHttpRequest& request) {
        FakeHttpResponse refusal;
        const FakeInvite* invite = inviteFor(request.param("token"), refusal);
        if (!invite)
            return refusal;
        // operator[] would insert a blank workspace for an unknown key; inviteFor has already made
        // sure that this team exists.
        const FakeWorkspace& team = m_state.workspaces[invite->teamId];
        const auto inviter = auth().user(invite->createdBy);
        // is_full uses the same comparison as the accept route: with a limit of 5, four members
        // give false and five give true.
        return FakeHttpResponse::json(
            QJsonObject{{"team_name", team.name},
                        {"inviter_display_name", inviter && !inviter->displayName.isEmpty()
                                                     ? QJsonValue(inviter->displayName)
                                                     : QJsonValue(QJsonValue::Null)},
                        {"member_count", int(team.members.size())},
                        {"is_full", team.members.size() >= team.maxTeamSize}});
    });
    mobileRoute("POST", "/invites/{token}/accept", [this, inviteFor](const FakeHttpRequest& request) {
        FakeHttpResponse refusal;
        FakeInvite* invite = inviteFor(request.param("token"), refusal);
        if (!invite)
            return refusal;
        FakeWorkspace& team = m_state.workspaces[invite->teamId];
        // Tested before capacity and uses, so a member who accepts again succeeds without spending
        // a use, even when the team is full. The role returned is the one they hold, not the
        // invite's.
        if (team.members.contains(request.userId))
            return FakeHttpResponse::json(QJsonObject{{"workspace_id", team.id},
                                                      {"role", team.members.value(request.userId)},
                                                      {"already_member", true}});
        // Capacity comes before uses, so a full team with an exhausted invite reports team_full.
        if (team.members.size() >= team.maxTeamSize)
            return FakeHttpResponse::error(409, "team_full", "The team is full");
        if (invite->uses >= invite->maxUses)
            return FakeHttpResponse::error(410, "invite_exhausted", "Invite has no uses left");
        // Counted only after every refusal, so failed attempts cost nothing. With maxUses 1 and
        // uses 0, the first newcomer raises it to 1 and the next gets invite_exhausted.
        ++invite->uses;
        addMember(team.id, request.userId, invite->role);
        return FakeHttpResponse::json(
            QJsonObject{{"workspace_id", team.id}, {"role", invite->role}, {"already_member", false}});
    });
}

} // namespace qmtest
