// Processing selection, statistics, health checks and sync bookkeeping of the links DAO: only the given
// user's own rows are touched.
#include "links_dao_fixture.h"

#include "data/database/connection/database_error.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <functional>

using namespace qmtest;
using qm::LinksCompanion;

namespace {

// One row to insert. The defaults make {"own"} a complete seed: a row of kUser without changes.
// The tweak runs last and can override whatever the fixture's row() has set.
struct Seed {
    const char* id;
    QString user = kUser;
    std::function<void(LinksCompanion&)> tweak;
};

// Adds seeding with controlled ages to the DAO fixture. Each seeded row sits in its owner's
// personal workspace, because the user id is passed as workspace id too.
class BackgroundTest : public LinksDaoTest {
protected:
    // Rows created one minute apart in list order (the first is the oldest).
    void seed(const std::vector<Seed>& seeds) {
        // The age starts at one minute per seed and shrinks by 60: three seeds get 180, 120 and 60
        // seconds. No two rows share a time, so a test may rely on the exact order of a result.
        qint64 age = 60 * qint64(seeds.size());
        for (const auto& s : seeds) {
            LinksCompanion r = row(QString::fromLatin1(s.id), s.user, s.user, age);
            // Calling an empty std::function throws, so seeds without a tweak have to be skipped.
            if (s.tweak)
                s.tweak(r);
            insert(r);
            age -= 60;
        }
    }
    // Builds a tweak for the processing columns and the deletion mark. The lambda copies its
    // captures because it runs later, inside seed(), when the parameters here are gone.
    static std::function<void(LinksCompanion&)>
    state(const char* state, std::optional<const char*> error = std::nullopt, bool deleted = false) {
        return [=](LinksCompanion& r) {
            r.aiProcessingState = QString::fromLatin1(state);
            // No error and an empty error are different seeds: nullopt leaves the column as row()
            // made it, while "" stores an error text without content.
            if (error)
                r.aiProcessingError = QString::fromLatin1(*error);
            r.isDeleted = deleted;
        };
    }
};

// Turns literals into the list type that the DAO returns, keeping their order, so expected and
// actual lists compare directly.
QStringList list(std::initializer_list<const char*> ids) {
    QStringList l;
    for (const char* id : ids)
        l << QString::fromLatin1(id);
    return l;
}

} // namespace

// One set of rows serves four queries. Each excluded row differs from an accepted one in a single
// respect, such as its state, error code, owner or deletion mark, so a failure points at the
// condition that broke.
TEST_F(BackgroundTest, ProcessingSelectionsTakeTheUsersLiveRowsInTheirOrder) {
    seed({
        {"reprocess-oldest", kUser, state("pending_reprocess")},
        {"failed-noretry-mixed-case", kUser, state("failed", "NoRetry:http_404")},
        {"failed-retry", kUser, state("failed", "retry:timeout")},
        {"failed-no-code", kUser, state("failed")},
        {"failed-empty-code", kUser, state("failed", "")},
        {"pending-newer", kUser, state("pending")},
        {"processing", kUser, state("processing")},
        {"completed", kUser, state("completed")},
        {"pending-deleted", kUser, state("pending", std::nullopt, true)},
        {"pending-other-user", kOther, state("pending")},
        {"pending-noretry-code", kUser, state("pending", "noretry:x")},
    });
    // Oldest first. A failed row is retried unless its error starts with "noretry:" in any letter
    // case, so "NoRetry:http_404" is left out while "retry:timeout", no error and an empty error
    // stay in. The prefix matters only for failed rows: the pending one with "noretry:x" is still
    // selected.
    EXPECT_EQ(runTask(dao().getPendingProcessingIds(kUser)),
              list({"reprocess-oldest", "failed-retry", "failed-no-code", "failed-empty-code",
                    "pending-newer", "pending-noretry-code"}));
    // A narrower selection: rows waiting or being worked on. Neither failed rows nor those marked
    // pending_reprocess belong to it.
    EXPECT_EQ(runTask(dao().getAwaitingAiProcessingIds(kUser)),
              list({"pending-newer", "processing", "pending-noretry-code"}));
    EXPECT_EQ(runTask(dao().getPendingProcessingIds(kGuest)), QStringList());

    // Failed ones: most recently changed first.
    runTask(db->execute(QStringLiteral("UPDATE links SET updated_at = ? WHERE id = 'failed-no-code'"),
                        qm::sqlArgs(clock.now().addSecs(3600))));
    // The raw update moved failed-no-code one hour ahead, so it comes first although it was seeded
    // before two others. The rest follow by change time: ages of 420, 540 and 600 seconds. This
    // list includes the row that must not be retried.
    EXPECT_EQ(runTask(dao().getFailedProcessingIds(kUser)),
              list({"failed-no-code", "failed-empty-code", "failed-retry", "failed-noretry-mixed-case"}));

    EXPECT_EQ(runTask(dao().getProcessingState(QStringLiteral("processing"), kUser)),
              QStringLiteral("processing"));
    // A deleted row and a row of another user both answer as if there were no such row, even
    // though the id exists.
    EXPECT_EQ(runTask(dao().getProcessingState(QStringLiteral("pending-deleted"), kUser)), std::nullopt);
    EXPECT_EQ(runTask(dao().getProcessingState(QStringLiteral("pending-other-user"), kUser)), std::nullopt);
}

// A row left in "processing", for instance after an interrupted run, must become available again,
// but one that is still being worked on must not be taken away too early.
TEST_F(BackgroundTest, StaleProcessingGoesBackInLineAfterTenMinutes) {
    struct Case {
        const char* id;
        QString user;
        qint64 secondsSinceUpdate;
        bool deleted;
        const char* expectedState;
    };
    // The limit is exclusive: 600 seconds is still in time, 601 is stale. The last two rows are
    // old enough but belong to someone else or are deleted, so they must stay.
    const std::vector<Case> cases{
        {"599s", kUser, 599, false, "processing"},
        {"600s", kUser, 600, false, "processing"},
        {"601s", kUser, 601, false, "pending"},
        {"an-hour", kUser, 3600, false, "pending"},
        {"other-user", kOther, 3600, false, "processing"},
        {"deleted", kUser, 3600, true, "processing"},
    };
    for (const auto& c : cases) {
        // row() sets both the creation and the change time to this age; the change time is what
        // the stale check is measured against.
        LinksCompanion r = row(QString::fromLatin1(c.id), c.user, c.user, c.secondsSinceUpdate);
        r.aiProcessingState = QStringLiteral("processing");
        // An old error and a sync stamp are stored beforehand, because only then can the checks
        // below show that the first is cleared and the second kept.
        r.aiProcessingError = QStringLiteral("retry:old");
        r.isDeleted = c.deleted;
        r.syncedAt = secondsAgo(5);
        insert(r);
    }
    // The result is the number of rows reset: "601s" and "an-hour".
    EXPECT_EQ(runTask(dao().resetStaleProcessingEntries(kUser)), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto after = stored(QString::fromLatin1(c.id));
        EXPECT_EQ(after->aiProcessingState, QString::fromLatin1(c.expectedState));
        // The error disappears only where the state changed, so its presence goes with
        // "processing". One side is wrapped in QByteArray because comparing two char pointers
        // would compare addresses, not text.
        EXPECT_EQ(after->aiProcessingError.has_value(), QByteArray(c.expectedState) == "processing");
        // Neither the change time nor the sync stamp moves.
        EXPECT_EQ(after->updatedAt.toSecsSinceEpoch(), secondsAgo(c.secondsSinceUpdate).toSecsSinceEpoch());
        EXPECT_TRUE(after->syncedAt.has_value());
    }
}

// Unlike the selections, this update also reaches a deleted row, so an entry deleted during
// processing still gets its final state. Ownership is checked all the same.
TEST_F(BackgroundTest, GivingUpMarksTheUsersRowEvenWhenDeleted) {
    seed({{"own-deleted", kUser, state("pending", std::nullopt, true)},
          {"own", kUser, state("pending")},
          {"other", kOther, state("pending")}});
    // The returned number is the count of changed rows: 1 for each own row, 0 for the row of the
    // other user.
    EXPECT_EQ(runTask(dao().markProcessingPermanentlyFailed(QStringLiteral("own-deleted"), kUser)), 1);
    EXPECT_EQ(runTask(dao().markProcessingPermanentlyFailed(QStringLiteral("own"), kUser)), 1);
    EXPECT_EQ(runTask(dao().markProcessingPermanentlyFailed(QStringLiteral("other"), kUser)), 0);
    // The stored code starts with "noretry:", which is exactly what keeps a failed row out of
    // getPendingProcessingIds. The empty list at the end of this test depends on it.
    EXPECT_EQ(stored(QStringLiteral("own-deleted"))->aiProcessingError,
              QStringLiteral("noretry:retry_limit_reached"));
    EXPECT_EQ(stored(QStringLiteral("own"))->aiProcessingState, QStringLiteral("failed"));
    EXPECT_EQ(stored(QStringLiteral("other"))->aiProcessingState, QStringLiteral("pending"));
    EXPECT_EQ(runTask(dao().getPendingProcessingIds(kUser)), QStringList());
}

// Rows g and h would raise several counters if the deletion mark or the owner were ignored, so
// each expected number also checks those two conditions.
TEST_F(BackgroundTest, StatisticsCountTheUsersLiveRows) {
    auto with = [](const char* state, bool isPrivate, const char* source, bool deleted = false) {
        return [=](LinksCompanion& r) {
            r.aiProcessingState = QString::fromLatin1(state);
            r.isPrivate = isPrivate;
            r.sourceType = QString::fromLatin1(source);
            r.isDeleted = deleted;
        };
    };
    // The six live rows a to f give the numbers below. Processed are c and d, because "partial"
    // counts as processed. Private and not processed is only a, since d is private but already
    // processed. Files are b to e: images and the three document types, not "manual" or
    // "share_intent".
    seed({
        {"a", kUser, with("none", true, "manual")},
        {"b", kUser, with("none", false, "image")},
        {"c", kUser, with("completed", false, "document_pdf")},
        {"d", kUser, with("partial", true, "document_text")},
        {"e", kUser, with("pending", false, "document_markdown")},
        {"f", kUser, with("failed", false, "share_intent")},
        {"g", kUser, with("failed", true, "image", true)},
        {"h", kOther, with("failed", true, "image")},
    });
    // Pairs a counter with its expected number, so that all six go through the same two checks.
    struct Case {
        const char* name;
        std::function<QCoro::Task<qint64>(QString)> count;
        qint64 expected;
    };
    qm::LinksDao& d = dao();
    const std::vector<Case> cases{
        {"total", [&](QString u) { return d.getTotalEntryCount(u); }, 6},
        {"private not processed", [&](QString u) { return d.getPrivateNotProcessedEntryCount(u); }, 1},
        {"processed", [&](QString u) { return d.getProcessedEntryCount(u); }, 2},
        {"pending", [&](QString u) { return d.getPendingEntryCount(u); }, 1},
        {"failed", [&](QString u) { return d.getFailedEntryCount(u); }, 1},
        {"files", [&](QString u) { return d.getFileEntryCount(u); }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTask(c.count(kUser)), c.expected);
        // A user without rows gets 0, not an error.
        EXPECT_EQ(runTask(c.count(kGuest)), 0);
    }
}

// Every case is a row near a limit or with one reason for exclusion. How soon a link is due again
// depends on the last status: 404 and 500 come back after four days but not after two, while 200,
// 399 and a missing status wait longer, due at eight days but not at six.
TEST_F(BackgroundTest, HealthCheckSelectsDueUrlsOfTheUser) {
    // The fields with defaults stand last, so a case spells out owner, url or deletion only where
    // these are what it tests.
    struct Case {
        const char* id;
        std::optional<int> daysSinceCheck;
        std::optional<int> status;
        bool due;
        QString user = kUser;
        std::optional<QString> url = QStringLiteral("https://example.com");
        bool deleted = false;
    };
    const std::vector<Case> cases{
        {"never-checked", std::nullopt, std::nullopt, true},
        {"404-two-days", 2, 404, false},
        {"404-four-days", 4, 404, true},
        {"500-four-days", 4, 500, true},
        {"200-six-days", 6, 200, false},
        {"200-eight-days", 8, 200, true},
        {"no-status-six-days", 6, std::nullopt, false},
        {"no-status-eight-days", 8, std::nullopt, true},
        {"399-four-days", 4, 399, false},
        {"empty-url", std::nullopt, std::nullopt, false, kUser, QString()},
        {"no-url", std::nullopt, std::nullopt, false, kUser, std::nullopt},
        {"other-user", std::nullopt, std::nullopt, false, kOther},
        {"deleted", std::nullopt, std::nullopt, false, kUser, QStringLiteral("https://x"), true},
    };
    for (const auto& c : cases) {
        LinksCompanion r = row(QString::fromLatin1(c.id), c.user, c.user);
        r.url = qm::Value<QString>::fromOptional(c.url);
        // Left unset for a link that was never checked; that missing time is what puts it at the
        // front of the result.
        if (c.daysSinceCheck)
            r.lastHealthCheckAt = clock.now().addDays(-*c.daysSinceCheck);
        if (c.status)
            r.httpStatusCode = qint64(*c.status);
        r.isDeleted = c.deleted;
        insert(r);
    }
    const QStringList got = ids(runTask(dao().getLinksNeedingHealthCheck(kUser)));
    // Never checked first, then the least recently checked (equal check times in any order).
    auto sortedPart = [&](qsizetype from, qsizetype n) {
        // Takes n entries from a position and sorts them. The rows checked eight days ago share
        // one timestamp, as do those from four days ago, so only the membership of each group can
        // be compared, not the order inside it.
        QStringList part = got.mid(from, n);
        part.sort();
        return part;
    };
    // Has to hold before front() and the fixed positions below are used.
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got.front(), QStringLiteral("never-checked"));
    // Position 0 is the unchecked link, 1 and 2 are the eight-day group, 3 and 4 the four-day
    // group.
    EXPECT_EQ(sortedPart(1, 2), list({"200-eight-days", "no-status-eight-days"}));
    EXPECT_EQ(sortedPart(3, 2), list({"404-four-days", "500-four-days"}));
    // Compares the whole result with the due flags of the table too, so a case added there cannot
    // disagree with the positions checked above unnoticed.
    QStringList due;
    for (const auto& c : cases) {
        if (c.due)
            due << QString::fromLatin1(c.id);
    }
    due.sort();
    EXPECT_EQ(sortedPart(0, got.size()), due);
}

// The limit must be applied after the ordering. Sixteen links are due here, and the ten returned
// must all come from the fifteen that were never checked.
TEST_F(BackgroundTest, HealthCheckTakesAtMostTenNeverCheckedFirst) {
    for (int i = 0; i < 15; ++i) {
        LinksCompanion r = row(QStringLiteral("never-%1").arg(i), kGuest, kGuest);
        r.url = QStringLiteral("https://example.com/%1").arg(i);
        insert(r);
    }
    // Checked 300 days ago, so clearly due, yet it ranks behind every unchecked link and drops out
    // at the limit.
    LinksCompanion checked = row(QStringLiteral("checked-long-ago"), kGuest, kGuest);
    checked.url = QStringLiteral("https://example.com/old");
    checked.lastHealthCheckAt = clock.now().addDays(-300);
    insert(checked);
    const auto rows = runTask(dao().getLinksNeedingHealthCheck(kGuest));
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& r : rows)
        EXPECT_TRUE(r.id.startsWith(QLatin1String("never-"))) << r.id.toStdString();
}

// A health check is bookkeeping, not an edit. If it moved updatedAt, the link would look changed
// by the user and would rise in lists ordered by change time.
TEST_F(BackgroundTest, RecordingAHealthCheckTouchesOnlyTheCheckColumns) {
    seed({{"own"}, {"other", kOther}, {"deleted", kUser, state("none", std::nullopt, true)}});
    const QDateTime before = stored(QStringLiteral("own"))->updatedAt;
    const QDateTime checkedAt = clock.now();
    EXPECT_EQ(runTask(dao().updateHealthCheck(QStringLiteral("own"), kUser, checkedAt, 404)), 1);
    auto after = stored(QStringLiteral("own"));
    EXPECT_EQ(after->httpStatusCode, 404);
    EXPECT_EQ(after->lastHealthCheckAt->toSecsSinceEpoch(), checkedAt.toSecsSinceEpoch());
    EXPECT_EQ(after->updatedAt, before);
    // A check without a status clears the earlier 404; the old code is not kept beside the new
    // check time.
    EXPECT_EQ(runTask(dao().updateHealthCheck(QStringLiteral("own"), kUser, checkedAt, std::nullopt)), 1);
    EXPECT_EQ(stored(QStringLiteral("own"))->httpStatusCode, std::nullopt);
    // Rows of another user and deleted rows are not touched, which the count 0 reports. Deleted
    // rows are treated differently here than in markProcessingPermanentlyFailed.
    EXPECT_EQ(runTask(dao().updateHealthCheck(QStringLiteral("other"), kUser, checkedAt, 200)), 0);
    EXPECT_EQ(runTask(dao().updateHealthCheck(QStringLiteral("deleted"), kUser, checkedAt, 200)), 0);
}

// --- sync bookkeeping -------------------------------------------------------------------------------

namespace {
// A map with a single key, in the shape of one item of the blocked list. The value is a QVariant
// so that a test can also pass a wrong type.
QVariantMap entry(const char* key, const QVariant& value) {
    return {{QString::fromLatin1(key), value}};
}
} // namespace

// The blocked items name URLs, not row ids, so one item may hit several rows. The match is exact,
// letter case included, and limited to the given user.
TEST_F(BackgroundTest, UrlBlockedReasonsGoToTheUsersRowsWithThatExactUrl) {
    auto url = [](const char* u, bool deleted = false) {
        return [=](LinksCompanion& r) {
            r.url = QString::fromLatin1(u);
            r.isDeleted = deleted;
        };
    };
    seed({{"a", kUser, url("https://a")},
          {"a-upper", kUser, url("https://A")},
          {"b-deleted", kUser, url("https://b", true)},
          {"a-other-user", kOther, url("https://a")},
          {"c", kUser, url("https://c")}});
    // Created after seeding, so that the notifications of the inserts are not counted.
    QSignalSpy notified(db.get(), &qm::Database::tablesUpdated);
    const QList<QVariantMap> blocked{entry("url", QStringLiteral("https://a")), QVariantMap(),
                                     entry("url", QString()), entry("url", 42),
                                     entry("url", QStringLiteral("https://b"))};
    runTask(dao().applyUrlBlockedFromSync(kUser, QStringLiteral("blocked by policy"), blocked));
    // Two rows change but listeners hear about it once, so watched queries are not re-run for each
    // item.
    EXPECT_EQ(notified.size(), 1);
    for (const auto& [id, reason] : std::vector<std::pair<const char*, bool>>{
             {"a", true}, {"a-upper", false}, {"b-deleted", true}, {"a-other-user", false}, {"c", false}}) {
        SCOPED_TRACE(id);
        const auto r = stored(QString::fromLatin1(id));
        EXPECT_EQ(r->syncBlockedReason,
                  reason ? std::optional<QString>(QStringLiteral("blocked by policy")) : std::nullopt);
    }
}

// The whole list is applied or nothing is: an error halfway must not leave some links blocked and
// others not.
TEST_F(BackgroundTest, AFailingUrlBlockedUpdateLeavesEveryRowAsItWas) {
    seed({{"a", kUser, [](LinksCompanion& r) { r.url = QStringLiteral("https://a"); }},
          {"b", kUser, [](LinksCompanion& r) { r.url = QStringLiteral("https://b"); }}});
    exec(QStringLiteral("CREATE TRIGGER refuse_b BEFORE UPDATE OF sync_blocked_reason ON links "
                        "WHEN NEW.url = 'https://b' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QList<QVariantMap> blocked{entry("url", QStringLiteral("https://a")),
                                     entry("url", QStringLiteral("https://b"))};
    EXPECT_THROW(runTask(dao().applyUrlBlockedFromSync(kUser, QStringLiteral("r"), blocked)), qm::SqlError);
    EXPECT_EQ(stored(QStringLiteral("a"))->syncBlockedReason, std::nullopt);
}

// Rows count by workspace alone, whoever owns them and whether or not they are deleted. The row
// "personal" shows that other workspaces stay out.
TEST_F(BackgroundTest, WorkspaceLinkIdsIncludeDeletedRows) {
    seed({{"own", kUser, [](LinksCompanion& r) { r.workspaceId = kTeam; }},
          {"other", kOther, [](LinksCompanion& r) { r.workspaceId = kTeam; }},
          {"deleted", kUser,
           [](LinksCompanion& r) {
               r.workspaceId = kTeam;
               r.isDeleted = true;
           }},
          {"personal", kUser}});
    // Compared as a set, since the ids come without an order.
    EXPECT_EQ(runTask(dao().getLinkIdsForWorkspace(kTeam)),
              (QSet<QString>{QStringLiteral("own"), QStringLiteral("other"), QStringLiteral("deleted")}));
    EXPECT_TRUE(runTask(dao().getLinkIdsForWorkspace(QStringLiteral("nowhere"))).isEmpty());
}
