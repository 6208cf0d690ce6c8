// The push of one link right after a save goes out only for the account whose link it is: never in the name
// of an account that signed in while the push was being prepared, never with a link held for an account that
// is not signed in.
#include "app_write_sync_fixture.h"

#include "data/sync/prior_account_cache_clear.h"

#include <QJsonObject>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kOther = u"user-other"_s;

class ImmediatePushTest : public AppWriteSyncFixture {
protected:
    void signIn(Installation& at, const QString& userId, const QString& accessToken) {
        at.device->auth.userId = userId;
        at.device->session->setToken(accessToken);
    }

    // The links of the user pushed in another account's name since the `from`-th request.
    QStringList sentAs(const QString& userId, int from) const {
        QStringList ids;
        const QList<FakeLoggedRequest> log = api.requests();
        for (qsizetype i = from; i < log.size(); ++i) {
            if (log.at(i).userId != userId || !log.at(i).path.endsWith(u"/links/batch"_s))
                continue;
            for (const QJsonValue& record : log.at(i).json().toObject().value("records").toArray())
                ids.append(record.toObject().value("id").toString());
        }
        return ids;
    }
};

// Another account signs in while the push reads and marks the link, once some statements of the database
// have passed after the push began (each delay a different moment before its request): the link never goes
// out in that account's name, and it reaches the server once its user is back.
TEST_F(ImmediatePushTest, ALinkNeverGoesOutInTheNameOfAnAccountThatSignedInMeanwhile) {
    const QString otherToken = api.addUserWithToken(kOther);
    for (int delay = 0; delay <= 12; ++delay) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        Installation& a = install(u"A%1"_s.arg(delay));
        const QString id = save(a, u"Saved"_s);
        qm::AppDatabase* db = a.device->db.get();
        const auto switchLater = [this, db, delay, &a, otherToken]() -> QCoro::Task<void> {
            for (int i = 0; i < delay; ++i)
                co_await db->select(u"SELECT 1"_s);
            signIn(a, kOther, otherToken);
        };
        const int from = api.totalRequestCount();
        QCoro::Task<void> switching = switchLater();
        push(a, id);
        runTask(std::move(switching));
        EXPECT_EQ(sentAs(kOther, from), QStringList{}) << "the user's link went out in another account's name";

        signIn(a, kUser, token);
        tick(5);
        EXPECT_TRUE(push(a, id));
        EXPECT_EQ(serverLink(id).value("title").toString(), u"Saved"_s);
        EXPECT_TRUE(link(a, id)->syncedAt().has_value());
    }
}

// A link held for its account, which signed out and has not yet had it released, is not the push's to send,
// even when the push runs for that same account; once released it goes.
TEST_F(ImmediatePushTest, AHeldLinkIsNotSent) {
    Installation& a = install(u"A"_s);
    const QString id = save(a, u"Saved"_s);
    const QString documents = a.root + u"/docs"_s;
    qm::PriorAccountCacheClear clear(*a.device->db, [documents] { return documents; });
    runTask(clear.clear(kUser));
    ASSERT_EQ(select(*a.device, "SELECT link_id FROM held_links"), QStringList{id});

    const int from = api.totalRequestCount();
    EXPECT_FALSE(push(a, id));
    EXPECT_EQ(api.totalRequestCount(), from) << "the held link was sent";
    EXPECT_TRUE(serverLink(id).isEmpty());

    runTask(clear.releaseHeldLinks(kUser));
    EXPECT_TRUE(push(a, id));
    EXPECT_EQ(serverLink(id).value("title").toString(), u"Saved"_s);
}

// Another installation deleted the link, and this one renames it before it has pulled the delete: the push of
// the rename does not bring the link back to life on the server, and the next sync removes it here.
TEST_F(ImmediatePushTest, ALinkDeletedElsewhereIsNotBroughtBack) {
    Installation& a = install(u"A"_s);
    Installation& b = install(u"B"_s);
    const QString id = save(a, u"Saved"_s);
    sync(a);
    sync(b);
    tick(5);
    remove(b, id);
    sync(b);
    ASSERT_TRUE(serverLink(id).value("is_deleted").toBool());
    tick(5);
    rename(a, id, u"Renamed here"_s);
    EXPECT_FALSE(push(a, id));
    EXPECT_TRUE(serverLink(id).value("is_deleted").toBool()) << "the push brought the deleted link back";
    tick(5);
    sync(a);
    EXPECT_FALSE(link(a, id).has_value());
    EXPECT_TRUE(serverLink(id).value("is_deleted").toBool());
}

} // namespace
} // namespace qmtest
