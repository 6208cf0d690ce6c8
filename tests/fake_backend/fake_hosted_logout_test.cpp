// The fake hosted backend's sign-out ends the sessions its scope names, as the hosted service does: every
// session of the user when none or "global" is named, the caller's own for "local", every other one for
// "others". Each session is one sign-in (one installation of the program); a refresh stays in its session.
#include "http_fetch.h"

#include "fakes/backend/fake_hosted_backend.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qmtest;

namespace {

class FakeHostedLogoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hosted.listen());
        userId = hosted.addUser(QStringLiteral("ada@example.com"));
    }

    QUrl auth(const QString& path, const QString& query = {}) const {
        QUrl address = hosted.url();
        address.setPath(QStringLiteral("/auth/v1") + path);
        if (!query.isEmpty())
            address.setQuery(query);
        return address;
    }
    QList<QPair<QByteArray, QByteArray>> headers(const QString& bearer) const {
        return {{"apikey", FakeHostedBackend::kAnonKey.toUtf8()},
                {"Authorization", "Bearer " + bearer.toUtf8()},
                {"Content-Type", "application/json"}};
    }
    FetchResult logout(const QString& accessToken, const QString& query) {
        return fetch("POST", auth(QStringLiteral("/logout"), query), headers(accessToken), "{}");
    }
    int readUser(const QString& accessToken) {
        return fetch("GET", auth(QStringLiteral("/user")), headers(accessToken)).status;
    }
    // The new session of a refresh, or an empty object when the refresh token is refused.
    QJsonObject refresh(const QString& refreshToken) {
        const FetchResult answer =
            fetch("POST", auth(QStringLiteral("/token"), QStringLiteral("grant_type=refresh_token")),
                  headers(FakeHostedBackend::kAnonKey),
                  QJsonDocument(QJsonObject{{"refresh_token", refreshToken}}).toJson(QJsonDocument::Compact));
        return answer.status == 200 ? answer.json().toObject() : QJsonObject{};
    }

    FakeHostedBackend hosted;
    QString userId;
};

struct Session {
    QString access;
    QString refresh;
};

Session sessionOf(const QJsonObject& answer) {
    return {answer.value("access_token").toString(), answer.value("refresh_token").toString()};
}

TEST_F(FakeHostedLogoutTest, TheScopeNamesWhichSessionsOfTheUserEnd) {
    const struct Case {
        const char* name;
        QString query;
        bool callerLive;
        bool otherLive;
    } cases[] = {
        {"no scope: every session", {}, false, false},
        {"global: every session", QStringLiteral("scope=global"), false, false},
        {"local: the caller's session only", QStringLiteral("scope=local"), false, true},
        {"others: every session but the caller's", QStringLiteral("scope=others"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Session caller = sessionOf(hosted.issueSession(userId));
        // The other installation has refreshed once: its tokens are new, its session the same.
        const Session first = sessionOf(hosted.issueSession(userId));
        const Session other = sessionOf(refresh(first.refresh));
        ASSERT_FALSE(other.access.isEmpty());
        ASSERT_EQ(hosted.liveSessionCount(userId), 2);

        ASSERT_EQ(logout(caller.access, c.query).status, 204);

        EXPECT_EQ(readUser(caller.access) == 200, c.callerLive);
        EXPECT_EQ(hosted.isRefreshTokenLive(caller.refresh), c.callerLive);
        EXPECT_EQ(readUser(other.access) == 200, c.otherLive);
        EXPECT_EQ(hosted.isRefreshTokenLive(other.refresh), c.otherLive);
        // What is still signed in goes on refreshing.
        if (c.otherLive)
            EXPECT_FALSE(refresh(other.refresh).isEmpty());
        EXPECT_EQ(hosted.liveSessionCount(userId), int(c.callerLive) + int(c.otherLive));
        hosted.revokeUserTokens(userId);
    }
}

// A local sign-out ends no session of another user, and a scope the service does not know ends nothing.
TEST_F(FakeHostedLogoutTest, ALocalSignOutLeavesOtherUsersAndAnUnknownScopeIsRefused) {
    const QString otherUser = hosted.addUser(QStringLiteral("grace@example.com"));
    const Session mine = sessionOf(hosted.issueSession(userId));
    const Session theirs = sessionOf(hosted.issueSession(otherUser));

    const FetchResult refused = logout(mine.access, QStringLiteral("scope=everywhere"));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(readUser(mine.access), 200);

    ASSERT_EQ(logout(mine.access, QStringLiteral("scope=local")).status, 204);
    EXPECT_EQ(readUser(mine.access), 401);
    EXPECT_EQ(readUser(theirs.access), 200);
    EXPECT_TRUE(hosted.isRefreshTokenLive(theirs.refresh));
}

} // namespace
