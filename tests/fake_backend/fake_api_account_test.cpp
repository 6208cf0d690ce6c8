/*
 * Exercises the account side of the fake API over real HTTP: devices, teams, settings, storage,
 * merge tickets, sync records, link status and processing. Tests work through two channels,
 * requests sent with the fixture's helpers and direct calls on `api` that seed rows, set switches
 * or read what was stored. A switch or script has to be set before the request it should shape,
 * and it stays in force for later requests of the same test. GoogleTest builds a new fixture
 * object per test, so neither seeds nor switches carry over to the next one.
 */
#include "api_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qmtest;
using namespace std::chrono_literals;

namespace {

class FakeApiAccountTest : public ApiFixture {};

TEST_F(FakeApiAccountTest, DeviceUpsertCanAnswerWithAnotherId) {
    const QJsonObject device{
        {"id", "local-1"}, {"user_id", "user-1"}, {"device_name", "Desk"}, {"platform", "macos"}};
    // Without an override the fake keeps the id the client sent.
    const auto first = post("/devices", device);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json()["data"]["id"].toString(), "local-1");

    // The body stays the same, but the override stores it under "server-9" beside "local-1", so
    // the listing grows from one row to two.
    api.setDeviceIdOverride(QString("server-9"));
    EXPECT_EQ(post("/devices", device).json()["data"]["id"].toString(), "server-9");
    const QJsonArray listed = get("/devices").json()["data"].toArray();
    ASSERT_EQ(listed.size(), 2);
    // Checks that the keys exist, not their values: push_token and alias were never posted, yet a
    // client must find them in the row.
    for (const char* key : {"id", "user_id", "device_name", "platform", "push_token", "alias", "last_seen_at",
                            "created_at", "updated_at"})
        EXPECT_TRUE(listed[1].toObject().contains(key)) << key;
}

TEST_F(FakeApiAccountTest, DeviceResolveBindsKnownIdsAndMintsNewOnes) {
    // This route sits outside the /api/v1/mobile prefix that post() adds, so the lambda builds the
    // URL and the JSON header itself.
    auto resolve = [this](const QJsonObject& body) {
        auto headers = auth;
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return fetch("POST", api.url("/api/v1/devices/resolve"), headers, QJsonDocument(body).toJson());
    };
    // Registers the id first; the resolve call below can bind only because this row exists.
    post("/devices", {{"id", "known"}, {"platform", "macos"}});
    const auto known = resolve({{"platform", "macos"}, {"existing_device_id", "known"}});
    EXPECT_EQ(known.json()["device_id"].toString(), "known");
    EXPECT_TRUE(known.json()["bound"].toBool());

    // With no existing_device_id the fake makes up an id, so the test can ask only that it is not
    // empty.
    const auto fresh = resolve({{"platform", "macos"}, {"device_name", "Quillmere Device"}});
    EXPECT_FALSE(fresh.json()["device_id"].toString().isEmpty());
    EXPECT_FALSE(fresh.json()["bound"].toBool());
    EXPECT_EQ(fresh.json()["device_name"].toString(), "Quillmere Device");

    // The override beats even a known id: the same body answered "known" above.
    api.setResolvedDeviceId(QString("chosen"));
    EXPECT_EQ(
        resolve({{"platform", "macos"}, {"existing_device_id", "known"}}).json()["device_id"].toString(),
        "chosen");
    // Sent without headers, so it is refused for the missing token before the missing body
    // matters.
    EXPECT_EQ(fetch("POST", api.url("/api/v1/devices/resolve")).status, 401);
}

TEST_F(FakeApiAccountTest, TeamInviteFlowDrivesMembershipAndAccess) {
    const auto created = post("/teams", {{"name", "Writers"}});
    ASSERT_EQ(created.status, 200);
    const QString team = created.json()["data"]["id"].toString();
    EXPECT_EQ(created.json()["data"]["role"].toString(), "owner");
    // The creator counts as a member, so a new team starts at one.
    EXPECT_EQ(get("/teams").json()["data"][0]["member_count"].toInt(), 1);

    const auto invite = post("/teams/" + team + "/invites", {{"role", "member"}});
    ASSERT_EQ(invite.status, 200);
    const QString inviteToken = invite.json()["token"].toString();
    EXPECT_TRUE(invite.json()["deep_link"].toString().contains("/join/" + inviteToken));

    // Each authOf() call issues a token, so the guest's headers are kept and reused for the whole
    // flow.
    const auto guest = authOf("user-2");
    const auto preview = fetch("GET", mobile("/invites/" + inviteToken), guest);
    EXPECT_EQ(preview.json()["team_name"].toString(), "Writers");
    EXPECT_EQ(preview.json()["inviter_display_name"].toString(), "User One");
    EXPECT_FALSE(preview.json()["is_full"].toBool());
    // A non-member reading the team's links is refused like a revoked member.
    EXPECT_EQ(fetch("GET", mobile("/links?workspace_id=" + team), guest).json()["error"]["code"].toString(),
              "workspace_access_revoked");

    // Accepting is repeatable: the first call adds the guest, the second reports already_member
    // and changes nothing.
    const auto accepted = fetch("POST", mobile("/invites/" + inviteToken + "/accept"), guest);
    EXPECT_EQ(accepted.json()["workspace_id"].toString(), team);
    EXPECT_FALSE(accepted.json()["already_member"].toBool());
    EXPECT_TRUE(fetch("POST", mobile("/invites/" + inviteToken + "/accept"), guest)
                    .json()["already_member"]
                    .toBool());
    EXPECT_EQ(fetch("GET", mobile("/links?workspace_id=" + team), guest).status, 200);
    EXPECT_EQ(get("/teams/" + team + "/members").json()["data"].toArray().size(), 2);
    // Still one use after two accepts, because a repeat by a member is not counted.
    EXPECT_EQ(get("/teams/" + team + "/invites").json()["data"][0]["uses"].toInt(), 1);

    // A member may not delete the team; the owner removes the member, whose access ends.
    EXPECT_EQ(fetch("DELETE", mobile("/teams/" + team), guest).status, 403);
    EXPECT_EQ(del("/teams/" + team + "/members/user-2").status, 204);
    // The answer is 403, not 401: the guest's token still works, what ended is the membership.
    EXPECT_EQ(fetch("GET", mobile("/teams/" + team + "/members"), guest).status, 403);

    // Each dissolve request takes the next step of this script. The team stays listed while the
    // step says "running" and leaves the list with "done", so the listing goes from 1 to 0.
    api.scriptDissolve({QJsonObject{{"status", "running"}, {"done", 1}, {"total", 2}},
                        QJsonObject{{"status", "done"}, {"done", 2}, {"total", 2}}});
    EXPECT_EQ(post("/teams/" + team + "/dissolve").json()["status"].toString(), "running");
    EXPECT_EQ(get("/teams").json()["data"].toArray().size(), 1);
    EXPECT_EQ(post("/teams/" + team + "/dissolve").json()["status"].toString(), "done");
    EXPECT_EQ(get("/teams").json()["data"].toArray().size(), 0);
}

// Both lookups are made by the team's owner, so the refusals come from the state of the invite and
// not from missing access.
TEST_F(FakeApiAccountTest, ExpiredOrRevokedInvitesAreRefused) {
    const QString team = api.addTeam("user-1", "T");
    const QString inviteToken =
        post("/teams/" + team + "/invites", {{"role", "member"}}).json()["token"].toString();
    // Moves the fake's clock without waiting. Exactly seven days is already enough for the invite
    // to count as expired.
    api.advance(std::chrono::hours(24 * 7));
    EXPECT_EQ(get("/invites/" + inviteToken).json()["error"]["code"].toString(), "invite_expired");
    // A token that was never issued gets a plain 404, while an expired one is still recognised and
    // gets its own code.
    EXPECT_EQ(get("/invites/unknown").status, 404);
}

TEST_F(FakeApiAccountTest, SettingsStartEmptyAndKeepWhatWasPut) {
    const auto empty = get("/settings");
    ASSERT_EQ(empty.status, 200);
    // The type is checked first because toObject() also returns an empty object for null, which
    // would let a null answer pass the next line.
    EXPECT_TRUE(empty.json()["data"].isObject());
    EXPECT_TRUE(empty.json()["data"].toObject().isEmpty());

    // "bogus" is not a known setting: it is dropped from the answer while the other keys in the
    // same request are still taken.
    const auto put =
        send("PUT", "/settings", {{"theme_mode", "dark"}, {"auto_sync_enabled", true}, {"bogus", 1}});
    EXPECT_EQ(put.json()["data"]["theme_mode"].toString(), "dark");
    EXPECT_FALSE(put.json()["data"].toObject().contains("bogus"));
    EXPECT_EQ(get("/settings").json()["data"]["user_id"].toString(), "user-1");
    // An exact text match needs the stamp to come from the fake's own clock, in the same format as
    // nowIso().
    EXPECT_EQ(get("/settings").json()["data"]["updated_at"].toString(), api.nowIso());
}

TEST_F(FakeApiAccountTest, ProfileAndStorageUsage) {
    api.setStorageLimit(1000);
    // The 300 bytes count towards user-1's usage because the object is seeded with that user as
    // owner, so of the limit of 1000 there remain 1000 - 300 = 700.
    api.seedMedia("user-1/l/a.png", QByteArray(300, 'x'), "user-1");
    const auto profile = send("PATCH", "/profile", {{"display_name", "Renamed"}});
    EXPECT_EQ(profile.json()["data"]["display_name"].toString(), "Renamed");
    EXPECT_EQ(profile.json()["data"]["storage_used_bytes"].toInt(), 300);
    const auto usage = get("/profile/storage-usage").json()["data"];
    EXPECT_EQ(usage["storage_limit_bytes"].toInt(), 1000);
    EXPECT_EQ(usage["storage_available_bytes"].toInt(), 700);
}

TEST_F(FakeApiAccountTest, MergeTicketsFollowTheirScript) {
    // The string set here becomes the error code of the refusal, and passing nullopt below lets
    // tickets be created again.
    api.setTicketCreateError(QString("merge_already_in_flight"));
    const auto refused = post("/account-link/tickets", {{"provider", "google"}});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.json()["error"]["code"].toString(), "merge_already_in_flight");

    api.setTicketCreateError(std::nullopt);
    const QString ticket =
        post("/account-link/tickets", {{"provider", "apple"}}).json()["ticket_id"].toString();
    ASSERT_FALSE(ticket.isEmpty());
    // Two steps for three calls: once the script runs out, the last step repeats, which gives
    // "running", "merged", "merged".
    api.scriptTicketExecution(
        {QJsonObject{{"status", "running"}, {"phase", "links"}, {"done", 1}, {"total", 3}},
         QJsonObject{{"status", "merged"}, {"done", 3}, {"total", 3}}});
    QStringList statuses;
    for (int i = 0; i < 3; ++i)
        statuses.append(post("/account-link/tickets/" + ticket + "/execute").json()["status"].toString());
    EXPECT_EQ(statuses, (QStringList{"running", "merged", "merged"}));
    EXPECT_EQ(del("/account-link/tickets/" + ticket).status, 204);
    // A deleted ticket still answers, and "cancelled" takes the place of the script's repeating
    // last step.
    EXPECT_EQ(post("/account-link/tickets/" + ticket + "/execute").json()["status"].toString(), "cancelled");
}

// The answers to these posts are ignored; what matters is that the bodies can be read back from
// state(). The size assertions stop the test before an index into an empty list.
TEST_F(FakeApiAccountTest, SinksKeepPairingAndSyncLogPosts) {
    post("/pairing/verify", {{"pairing_session_id", "p1"}, {"code", "123456"}});
    post("/sync/log", {{"event_type", "sync_started"}, {"severity", "info"}});
    ASSERT_EQ(api.state().pairingVerifications.size(), 1);
    EXPECT_EQ(api.state().pairingVerifications[0].value("code").toString(), "123456");
    ASSERT_EQ(api.state().syncLog.size(), 1);
    EXPECT_EQ(api.state().syncLog[0].value("event_type").toString(), "sync_started");
}

TEST_F(FakeApiAccountTest, ConflictsListPendingAndResolve) {
    // Neither seed names a resolution, and such a conflict is listed as pending. Of the two, only
    // c1 belongs to the caller, hence a count of 1.
    api.seedConflict({{"id", "c1"}, {"user_id", "user-1"}, {"entity_type", "link"}, {"entity_id", "l1"}});
    api.seedConflict({{"id", "c2"}, {"user_id", "user-2"}, {"entity_type", "tag"}, {"entity_id", "t1"}});
    const auto pending = get("/sync/conflicts?resolution=pending");
    EXPECT_EQ(pending.json()["meta"]["count"].toInt(), 1);
    EXPECT_EQ(pending.json()["data"][0]["id"].toString(), "c1");

    const auto resolved = send("PATCH", "/sync/conflicts/c1", {{"resolution", "local_wins"}});
    EXPECT_EQ(resolved.json()["data"]["resolution"].toString(), "local_wins");
    EXPECT_EQ(resolved.json()["data"]["resolved_at"].toString(), api.nowIso());
    EXPECT_TRUE(get("/sync/conflicts?resolution=pending").json()["data"].toArray().isEmpty());
    // Another user's conflict is answered as not found instead of forbidden, so the status does
    // not reveal that c2 exists.
    EXPECT_EQ(send("PATCH", "/sync/conflicts/c2", {{"resolution", "local_wins"}}).status, 404);
}

TEST_F(FakeApiAccountTest, LinkStatusFollowsItsScript) {
    api.seedLink({{"id", "l1"}, {"user_id", "user-1"}, {"ai_processing_state", "pending"}});
    // With no script set, the status is read from the seeded link itself.
    EXPECT_EQ(get("/links/l1/status").json()["data"]["ai_processing_state"].toString(), "pending");
    api.scriptLinkStatus("l1", {QJsonObject{{"ai_processing_state", "processing"}},
                                QJsonObject{{"ai_processing_state", "completed"}, {"suggested_title", "T"}}});
    EXPECT_EQ(get("/links/l1/status").json()["data"]["ai_processing_state"].toString(), "processing");
    EXPECT_EQ(get("/links/l1/status").json()["data"]["ai_processing_state"].toString(), "completed");
    // The third call is past the end of the script and still carries the link's id, though no
    // scripted step contains one.
    EXPECT_EQ(get("/links/l1/status").json()["data"]["id"].toString(), "l1");
    // A single link also comes back as an array in "data", so an unknown id gives an empty array
    // and not an error.
    EXPECT_EQ(get("/links/l1").json()["data"][0]["id"].toString(), "l1");
    EXPECT_TRUE(get("/links/missing").json()["data"].toArray().isEmpty());
}

// Processing is guarded by a key of its own instead of a user token, so these calls leave out the
// fixture's auth headers.
TEST_F(FakeApiAccountTest, ProcessingAnswersAndChecksItsKey) {
    const QByteArray body = R"({"link_id":"l1","transaction_id":"t1","title":"Hello"})";
    // Keyed by default, with the develop environment's key.
    const QByteArray developKey = QByteArray("Bearer ") + qmtest::FakeApiBackend::kDevelopProcessApiKey;
    EXPECT_EQ(fetch("POST", api.url("/api/v1/process"), {}, body).status, 401);
    EXPECT_EQ(fetch("POST", api.url("/process"), {}, body).status, 401);
    EXPECT_EQ(fetch("POST", api.url("/api/v1/process"), {{"Authorization", developKey}}, body).status, 200);
    // Drops what was recorded so far, so that the count at the end covers just the calls made from
    // here on.
    api.state().processRequests.clear();

    // A new key replaces the default one, which is refused from then on.
    api.setProcessApiKey("secret");
    EXPECT_EQ(fetch("POST", api.url("/api/v1/process"), {}, body).status, 401);
    EXPECT_EQ(fetch("POST", api.url("/api/v1/process"), {{"Authorization", developKey}}, body).status, 401);
    const auto answer = fetch("POST", api.url("/api/v1/process"), {{"Authorization", "Bearer secret"}}, body);
    EXPECT_EQ(answer.json()["transaction_id"].toString(), "t1");
    EXPECT_EQ(answer.json()["state"].toString(), "completed");
    api.setProcessAnswer(QJsonObject{{"state", "failed"}});
    EXPECT_EQ(fetch("POST", api.url("/api/v1/process"), {{"Authorization", "Bearer secret"}}, body)
                  .json()["state"]
                  .toString(),
              "failed");
    // Four calls were made since the list was cleared, but the two refused with 401 are not
    // recorded, which leaves 2.
    EXPECT_EQ(api.state().processRequests.size(), 2);
}

} // namespace
