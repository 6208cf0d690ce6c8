// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "data/repositories/link_repository_impl.h"
#include "data/repositories/tag_repository_impl.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/tag_entity.h"
#include "presentation/state/link_health_service.h"
#include "presentation/widgets/link/link_rules.h"

#include "loopback_http_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using namespace std::chrono_literals;
using qmtest::LoopbackHttpServer;

namespace {

const QString kUser = QStringLiteral("6b1f2a3c-1111-4222-8333-444455556666");
const QString kOtherUser = QStringLiteral("7c2f2a3c-1111-4222-8333-444455556666");
// Owner of the links when nobody is signed in: with currentUser empty, the repository callbacks
// work on this user's rows.
const QString kGuest = QStringLiteral("00000000-0000-4000-a000-000000000001");

LoopbackHttpServer::Reply status(int code) {
    LoopbackHttpServer::Reply reply;
    reply.status = code;
    reply.body = "<html>page</html>";
    return reply;
}

// Runs a coroutine without waiting for it, so the test can move the fake clock while it runs.
template <typename T> struct Started {
    std::optional<T> result;
    std::exception_ptr error;
    // A batch that threw is done as well, with result still empty, so callers have to look at
    // error before they read the result.
    bool done() const { return result.has_value() || error; }
};

// The task is taken by value so that the coroutine frame owns it, and the state is shared because
// either side may finish first. Nobody awaits this coroutine, so an exception is stored here;
// otherwise it would be lost.
template <typename T> QCoro::Task<void> track(QCoro::Task<T> task, std::shared_ptr<Started<T>> state) {
    try {
        state->result.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
}

// A QCoro task runs at once up to its first suspension, so part of the work is already done when
// this returns. The outer task is dropped on purpose of the design: the coroutine carries on
// through the event loop.
template <typename T> std::shared_ptr<Started<T>> start(QCoro::Task<T>&& task) {
    auto state = std::make_shared<Started<T>>();
    track(std::move(task), state);
    return state;
}

// Waits up to five seconds of real time and keeps the event loop turning; the fake clock stands
// still meanwhile.
bool waitUntil(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

class LinkHealthTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLogger::setConsoleWriter([this](const QString& line) { lines.append(line); });
        // Redirect chains: /chain/N answers with a redirect to /chain/N-1 (relative and absolute in turn)
        // and /chain/0 with 200.
        server.route(QStringLiteral("/ok"), [](const auto&) { return status(200); });
        // 399 and 400 lie on either side of the border between healthy and failing.
        server.route(QStringLiteral("/s399"), [](const auto&) { return status(399); });
        server.route(QStringLiteral("/s400"), [](const auto&) { return status(400); });
        server.route(QStringLiteral("/s503"), [](const auto&) { return status(503); });
        server.route(QStringLiteral("/hang"), [](const auto&) {
            LoopbackHttpServer::Reply reply;
            reply.hang = true;
            return reply;
        });
        // A redirect status without a Location header, so there is nothing to follow.
        server.route(QStringLiteral("/nowhere"), [](const auto&) { return status(302); });
        for (int n = 0; n <= 8; ++n) {
            // The handler runs after the loop has ended, so n is captured by value.
            server.route(QStringLiteral("/chain/%1").arg(n), [this, n](const auto&) {
                if (n == 0)
                    return status(200);
                LoopbackHttpServer::Reply reply = status(n % 2 ? 302 : 301);
                const QString next = QStringLiteral("/chain/%1").arg(n - 1);
                // For example, /chain/5 answers 302 with the relative "/chain/4", and /chain/4
                // answers 301 with the full address of /chain/3.
                reply.headers.append({"Location", (n % 2 ? next : server.url(next)).toUtf8()});
                return reply;
            });
        }
        db = std::make_unique<AppDatabase>([] { return qmtest::tempRoot() + QStringLiteral("/health.db"); },
                                           clock);
        // The database is opened before its DAOs are handed to the repositories.
        qmtest::runTask(db->open());
        links = std::make_unique<LinkRepositoryImpl>(
            LinkRepositoryImpl::Collaborators{db->linksDao(), db->tagsDao(), clock});
        tags = std::make_unique<TagRepositoryImpl>(db->tagsDao());
    }
    void TearDown() override {
        // Closed while the writer is still in place, so lines logged on closing reach this
        // fixture; only then is the writer, which points at the fixture, removed.
        qmtest::runTask(db->close());
        AppLogger::setConsoleWriter(nullptr);
    }

    LinkHealthService::Options options() {
        LinkHealthService::Options o;
        o.clock = &clock;
        return o;
    }
    // The lambda reads currentUser each time it is called, so a test can change the user between
    // two batches of the same service.
    LinkHealthService service() {
        return LinkHealthService(LinkHealthService::repositoryCallbacks(
                                     *links, *tags, [this] { return currentUser; }, clock),
                                 options());
    }

    // No health check time is set, so a new link is due at once.
    void insertLink(const QString& id, const QString& url, const QString& user = kUser) {
        LinksCompanion row = LinksCompanion::insert(QStringLiteral("Title of ") + id);
        row.id = id;
        row.userId = user;
        row.url = url;
        row.createdAt = clock.now();
        row.updatedAt = clock.now();
        qmtest::runTask(db->linksDao().insertLink(row));
    }
    LinkEntity link(const QString& id, const QString& user = kUser) {
        const std::optional<LinkEntity> found = qmtest::runTask(links->getLinkById(id, user));
        EXPECT_TRUE(found.has_value()) << id.toStdString();
        return *found;
    }
    std::optional<TagEntity> invalidTag(const QString& user = kUser) {
        return qmtest::runTask(tags->findByName(QStringLiteral("invalid-link"), user));
    }
    // Gives false when the user has no such tag yet; asking does not create one.
    bool tagged(const QString& linkId, const QString& user = kUser) {
        const std::optional<TagEntity> tag = invalidTag(user);
        return tag && qmtest::runTask(tags->linkHasTag(linkId, tag->id()));
    }
    int linesWith(const QString& text) const {
        return int(
            std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); }));
    }
    // Lines that report how one address answered.
    int checkLines() const {
        // The last prefix has no bracket, so it also matches "HTTP ERROR — " and "SOCKET ERROR —
        // ". A line counts once even if several prefixes fit.
        static const QStringList prefixes{QStringLiteral("] OK "), QStringLiteral("] FAIL "),
                                          QStringLiteral("] TIMEOUT — "), QStringLiteral("ERROR — ")};
        return int(std::count_if(lines.begin(), lines.end(), [](const QString& l) {
            return std::any_of(prefixes.begin(), prefixes.end(),
                               [&](const QString& p) { return l.contains(p); });
        }));
    }
    // Waits for a started batch, moving the fake clock over its pauses and time-outs: time moves on only
    // while nothing happens, so a request on the loopback always gets its answer first.
    int finish(const std::shared_ptr<Started<int>>& batch) {
        while (!batch->done()) {
            const int seen = checkLines();
            const bool progressed =
                QTest::qWaitFor([&] { return batch->done() || checkLines() > seen; }, 100);
            // Time moves in steps of one second, each after 100 ms of real quiet: a two-second
            // pause takes two such rounds, a ten-second limit ten. With no timer pending, moving
            // the clock would change nothing, so the loop just waits on.
            if (!progressed && clock.pendingCount() > 0)
                clock.advance(1s);
        }
        // Throws the batch's own error into the test, so a failed batch is not mistaken for one
        // that checked nothing.
        if (batch->error)
            std::rethrow_exception(batch->error);
        return *batch->result;
    }
    // The service is only borrowed, which works because finish() does not return normally before
    // the batch has ended.
    int runBatch(LinkHealthService& health) { return finish(start(health.runBatch())); }

    QStringList lines;
    LoopbackHttpServer server;
    qmtest::FakeClock clock;
    std::optional<QString> currentUser = kUser;
    // Declared before the repositories, so it is destroyed after them; they were given its DAOs.
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<LinkRepositoryImpl> links;
    std::unique_ptr<TagRepositoryImpl> tags;
};

// Addresses are read the way the link is opened: characters a browser takes in its stride ("|", a blank,
// braces, a caret, quotes, a stray "%") are no reason to call a link invalid.
TEST_F(LinkHealthTest, AddressesABrowserOpensAreCheckedNotRefused) {
    server.route(QStringLiteral("/lenient-redirect"), [](const auto&) {
        LoopbackHttpServer::Reply reply = status(301);
        // The Location value carries the bar and the braces unescaped, so redirect targets are
        // held to the same lenient reading as the address itself.
        reply.headers.append({"Location", QByteArray("/ok?family=Roboto|Lato&x={1}")});
        return reply;
    });
    LinkHealthService health = service();
    for (const QString& suffix :
         {QStringLiteral("/ok?family=Roboto|Lato"), QStringLiteral("/ok?q=two words"),
          QStringLiteral("/ok?q={a}^\"b\""), QStringLiteral("/ok?discount=100%"),
          QStringLiteral("/lenient-redirect")}) {
        // Joined as plain text, so the check receives the characters exactly as written. The
        // "100%" case ends in a percent sign without the two hex digits a strict parser demands.
        const QString url = server.url(QString()) + suffix;
        SCOPED_TRACE(url.toStdString());
        const HealthCheckResult result = qmtest::runTask(health.checkUrl({QStringLiteral("l1"), url}));
        EXPECT_EQ(result.statusCode, 200);
        EXPECT_TRUE(result.healthy);
    }
}

} // namespace

TEST_F(LinkHealthTest, ClassifiesEachAnswer) {
    // Nothing listens on this port, so the connection is refused straight away and the case needs
    // no time limit.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(LoopbackHttpServer::closedPort());
    struct Case {
        QString url;
        // Empty when the check reached no final answer. That includes a redirect that leads
        // nowhere or exceeds the limit, although the server did reply with 301 or 302.
        std::optional<int> status;
        bool healthy;
        QString log;
    } cases[] = {
        {server.url(QStringLiteral("/ok")), 200, true, QStringLiteral("OK 200 — ")},
        {server.url(QStringLiteral("/s399")), 399, true, QStringLiteral("OK 399 — ")},
        {server.url(QStringLiteral("/s400")), 400, false, QStringLiteral("FAIL 400 — ")},
        {server.url(QStringLiteral("/s503")), 503, false, QStringLiteral("FAIL 503 — ")},
        {server.url(QStringLiteral("/missing")), 404, false, QStringLiteral("FAIL 404 — ")},
        {server.url(QStringLiteral("/chain/5")), 200, true, QStringLiteral("OK 200 — ")},
        {server.url(QStringLiteral("/chain/6")), std::nullopt, false,
         QStringLiteral("HTTP ERROR — %1: Redirect limit exceeded")
             .arg(server.url(QStringLiteral("/chain/6")))},
        {server.url(QStringLiteral("/nowhere")), std::nullopt, false, QStringLiteral("HTTP ERROR — ")},
        {refused, std::nullopt, false, QStringLiteral("SOCKET ERROR — ") + refused + QStringLiteral(": ")},
        {QStringLiteral("ftp://example.test/file"), std::nullopt, false,
         QStringLiteral("ERROR — ftp://example.test/file: Unsupported scheme: ftp")},
        {QStringLiteral("not a url at all"), std::nullopt, false,
         QStringLiteral("[LinkHealth] ERROR — not a url")},
        {QStringLiteral("https:///no-host"), std::nullopt, false,
         QStringLiteral("[LinkHealth] ERROR — https:///")},
    };
    LinkHealthService health = service();
    for (const Case& c : cases) {
        // Several cases expect the same text, such as "OK 200 — ", and each must find exactly one
        // line of its own.
        lines.clear();
        // Marks where this case's requests begin. An address that is rejected or refused adds
        // none, and the loop over the requests is then empty.
        const int before = server.requestCount();
        const HealthCheckResult result = qmtest::runTask(health.checkUrl({QStringLiteral("l1"), c.url}));
        EXPECT_EQ(result.linkId, QStringLiteral("l1"));
        EXPECT_EQ(result.statusCode, c.status) << c.url.toStdString();
        EXPECT_EQ(result.healthy, c.healthy) << c.url.toStdString();
        EXPECT_EQ(linesWith(c.log), 1) << c.url.toStdString() << "\n" << lines.join(u'\n').toStdString();
        for (qsizetype i = before; i < server.requestCount(); ++i) {
            EXPECT_EQ(server.requests().at(i).method, QByteArray("HEAD"));
            EXPECT_EQ(server.requests().at(i).headers.value("user-agent"),
                      QByteArray("Mozilla/5.0 (compatible; Quillmere/1.0)"));
        }
    }
    // A chain of five is followed to its end; a sixth redirect is not followed.
    const auto hops = [&](const QString& prefix) {
        return std::count_if(server.requests().begin(), server.requests().end(),
                             [&](const auto& r) { return r.path.startsWith(prefix); });
    };
    // From /chain/5 the requests are 5, 4, 3, 2, 1 and 0, which is six with a 200 at the end. From
    // /chain/6 they are 6, 5, 4, 3, 2 and 1, also six; the redirect to 0 would be the sixth and is
    // not followed.
    EXPECT_EQ(hops(QStringLiteral("/chain/")), 6 + 6);
}

TEST_F(LinkHealthTest, AnAddressThatNeverAnswersTimesOutAfterTenSeconds) {
    LinkHealthService::Options o = options();
    o.connectTimeout = 1h; // only the answer limit can end this check
    // Checking a single address uses none of the callbacks, so an empty set will do.
    LinkHealthService health(LinkHealthService::Callbacks(), o);
    const QString url = server.url(QStringLiteral("/hang"));
    auto check = start(health.checkUrl({QStringLiteral("l1"), url}));
    // The clock stays still until the server has the request, so the time that follows is spent
    // waiting for the answer.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    clock.advance(9'999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(check->done());
    // The first step already passes the ten-second mark. The loop is there because the outcome
    // needs turns of the event loop to come through.
    while (!check->done()) {
        clock.advance(10s);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(check->result->statusCode.has_value());
    EXPECT_FALSE(check->result->healthy);
    EXPECT_EQ(linesWith(QStringLiteral("TIMEOUT — ") + url), 1) << lines.join(u'\n').toStdString();
}

TEST_F(LinkHealthTest, BatchTakesTenDueLinksWithTwoSecondPauses) {
    // Links 1, 4, 7 and 10 get the failing address, the other eight a healthy one. Twelve is two
    // more than a batch takes.
    for (int i = 0; i < 12; ++i)
        insertLink(QStringLiteral("link-%1").arg(i, 2, 10, QLatin1Char('0')),
                   server.url(i % 3 == 1 ? QStringLiteral("/s400") : QStringLiteral("/ok")));
    insertLink(QStringLiteral("theirs"), server.url(QStringLiteral("/ok")), kOtherUser);
    LinkHealthService health = service();
    const QDateTime started = clock.now();
    auto batch = start(health.runBatch());
    for (int k = 1; k <= 10; ++k) {
        // The one pending timer is the pause after check k. Moving the clock before it exists
        // would not shorten the pause, and the test would then hang behind. After the tenth check
        // no pause is expected.
        ASSERT_TRUE(waitUntil([&] { return checkLines() == k && (k == 10 || clock.pendingCount() == 1); }))
            << "check " << k;
        if (k == 10)
            break;
        clock.advance(1'999ms);
        // Gives a request sent too early the chance to reach the server, so that the count below
        // would show it.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(server.requestCount(), k) << "the next address waits for the whole pause";
        // Completes the two seconds. Ten checks have nine pauses between them.
        clock.advance(1ms);
    }
    ASSERT_TRUE(waitUntil([&] { return batch->done(); }));
    EXPECT_EQ(*batch->result, 10);
    EXPECT_EQ(server.requestCount(), 10);
    EXPECT_EQ(linesWith(QStringLiteral("Starting health check batch: 10 links")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("Health check batch complete: 10 checked")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("[LinkHealthProvider] Created system tag: invalid-link")), 1);

    const std::optional<TagEntity> tag = invalidTag();
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(tag->userId(), kUser);
    // The tag belongs to the user personally, not to a workspace.
    EXPECT_FALSE(tag->workspaceId().has_value());
    int examined = 0;
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("link-%1").arg(i, 2, 10, QLatin1Char('0'));
        const LinkEntity row = link(id);
        // The test does not fix which ten links are chosen; it recognises them by their check time
        // and counts them at the end.
        if (!row.lastHealthCheckAt())
            continue;
        ++examined;
        // For example, link-01 must show 400, the tag and one "Tagged" line, while link-00 must
        // show 200, no tag and no such line.
        const bool failing = i % 3 == 1;
        EXPECT_TRUE(*row.lastHealthCheckAt() >= started && *row.lastHealthCheckAt() <= clock.now());
        EXPECT_EQ(row.httpStatusCode(), failing ? 400 : 200) << id.toStdString();
        EXPECT_EQ(tagged(id), failing) << id.toStdString();
        EXPECT_EQ(linesWith(QStringLiteral("Tagged %1 as invalid-link (status: 400)").arg(id)),
                  failing ? 1 : 0);
    }
    EXPECT_EQ(examined, 10);
    EXPECT_FALSE(link(QStringLiteral("theirs"), kOtherUser).lastHealthCheckAt().has_value());

    // The rest are due next; the remembered tag serves them.
    lines.clear();
    // Twelve less the ten already examined. The other user's link is still unchecked, and it would
    // make this three if it were taken.
    EXPECT_EQ(runBatch(health), 2);
    EXPECT_EQ(linesWith(QStringLiteral("Created system tag")), 0);
    EXPECT_EQ(runBatch(health), 0);
    EXPECT_EQ(linesWith(QStringLiteral("No links due for health check")), 1);
}

TEST_F(LinkHealthTest, TagFollowsRecoveryAndUnreachableLinksWaitLongerThanFailedOnes) {
    // An existing tag of another spelling is the user's "invalid-link" tag.
    TagEntity::Fields fields;
    // The name differs from "invalid-link" only in case. The batch has to find this tag, so no
    // "Created system tag" line may appear.
    fields.id = QStringLiteral("tag-old");
    fields.userId = kUser;
    fields.name = QStringLiteral("Invalid-Link");
    fields.createdAt = clock.now();
    qmtest::runTask(tags->save(TagEntity(fields)));
    // Answers 200 after two redirects. It starts with the tag, as does the failing link, so one
    // batch covers both taking the tag away and leaving it alone.
    insertLink(QStringLiteral("recovered"), server.url(QStringLiteral("/chain/2")));
    insertLink(QStringLiteral("still-bad"), server.url(QStringLiteral("/s503")));
    insertLink(QStringLiteral("silent"), server.url(QStringLiteral("/hang")));
    insertLink(QStringLiteral("fine"), server.url(QStringLiteral("/ok")));
    qmtest::runTask(tags->addTagToLink(QStringLiteral("recovered"), QStringLiteral("tag-old")));
    qmtest::runTask(tags->addTagToLink(QStringLiteral("still-bad"), QStringLiteral("tag-old")));

    LinkHealthService health = service();
    // The silent link counts as checked too; finish() moves the clock until its time limit ends
    // the wait.
    EXPECT_EQ(runBatch(health), 4);
    EXPECT_EQ(linesWith(QStringLiteral("Created system tag")), 0);
    EXPECT_FALSE(tagged(QStringLiteral("recovered")));
    EXPECT_EQ(linesWith(QStringLiteral("Removed invalid-link tag from recovered — link recovered")), 1);
    EXPECT_TRUE(tagged(QStringLiteral("still-bad")));
    EXPECT_EQ(linesWith(QStringLiteral("Tagged still-bad")), 0) << "an already tagged link logs nothing";
    EXPECT_TRUE(tagged(QStringLiteral("silent")));
    EXPECT_EQ(linesWith(QStringLiteral("Tagged silent as invalid-link (status: unreachable)")), 1);
    EXPECT_FALSE(link(QStringLiteral("silent")).httpStatusCode().has_value());
    // An unreachable link has no status but does get a check time, which keeps it from being due
    // again at once.
    EXPECT_TRUE(link(QStringLiteral("silent")).lastHealthCheckAt().has_value());
    EXPECT_FALSE(tagged(QStringLiteral("fine")));

    // Asking the candidates callback directly shows which links are due without starting a batch
    // that would change them.
    const LinkHealthService::Callbacks wiring = LinkHealthService::repositoryCallbacks(
        *links, *tags, [this] { return currentUser; }, clock);
    const auto due = [&] {
        QStringList ids;
        for (const HealthCheckCandidate& c : qmtest::runTask(wiring.candidates()))
            ids << c.linkId;
        // Sorted because the order of the candidates is not what is tested here.
        ids.sort();
        return ids;
    };
    EXPECT_TRUE(due().isEmpty());
    // The extra minute takes the clock clearly past the three-day limit.
    clock.advance(std::chrono::hours(3 * 24) + 1min);
    EXPECT_EQ(due(), QStringList{QStringLiteral("still-bad")})
        << "a failing status is asked again after 3 days";
    // Now seven days and a minute after the batch, when healthy and unreachable links come due as
    // well. The failing one is still listed because nothing has checked it in between.
    clock.advance(std::chrono::hours(4 * 24));
    EXPECT_EQ(due(), (QStringList{QStringLiteral("fine"), QStringLiteral("recovered"),
                                  QStringLiteral("silent"), QStringLiteral("still-bad")}));
}

TEST_F(LinkHealthTest, TheTagIsLookedUpAgainForAnotherUser) {
    insertLink(QStringLiteral("mine"), server.url(QStringLiteral("/s400")));
    insertLink(QStringLiteral("guest-link"), server.url(QStringLiteral("/s400")), kGuest);
    insertLink(QStringLiteral("mine-2"), server.url(QStringLiteral("/s400")));
    LinkHealthService health = service();
    // The service stays the same while the user changes, so a tag id remembered for one user must
    // not be used for the next. The link id only labels a failure message.
    const auto batchOfOne = [&](const std::optional<QString>& user, const QString& linkId) {
        currentUser = user;
        // Only one link of the user is due at a time: the others were examined already or come later.
        EXPECT_EQ(runBatch(health), 1) << linkId.toStdString();
    };
    // Recorded as examined just now with 200, which leaves "mine" as this user's only due link.
    qmtest::runTask(links->updateHealthCheck(QStringLiteral("mine-2"), kUser, clock.now(), 200));
    batchOfOne(kUser, QStringLiteral("mine"));
    batchOfOne(std::nullopt, QStringLiteral("guest-link")); // nobody signed in: the guest's links and tag
    ASSERT_TRUE(invalidTag(kGuest).has_value());
    EXPECT_NE(invalidTag(kGuest)->id(), invalidTag(kUser)->id());
    EXPECT_TRUE(tagged(QStringLiteral("guest-link"), kGuest));
    // One tag for the signed-in user and one for the guest.
    EXPECT_EQ(linesWith(QStringLiteral("Created system tag")), 2);

    // Back to the first user, whose tag is found again rather than made twice.
    clock.advance(std::chrono::hours(8 * 24));
    // Clearing the check time makes this link due whatever its last status was. The other one,
    // "mine", is due because eight days exceed the three-day wait after a 400.
    qmtest::runTask(
        db->execute(QStringLiteral("UPDATE links SET last_health_check_at = NULL WHERE id = 'mine-2'")));
    currentUser = kUser;
    EXPECT_EQ(runBatch(health), 2);
    EXPECT_EQ(linesWith(QStringLiteral("Created system tag")), 2);
    EXPECT_TRUE(tagged(QStringLiteral("mine-2")));
}

TEST_F(LinkHealthTest, OneBatchAtATimeAndAFailureEndsTheBatchWithNothing) {
    // The callbacks refer to these locals, so each batch has to end before the test does.
    int candidateReads = 0;
    bool failUpdate = false;
    QList<std::pair<QString, std::optional<int>>> updates;
    LinkHealthService::Callbacks callbacks;
    // The same two links come back on each call, because nothing here records them as checked.
    // That lets later batches repeat the work.
    callbacks.candidates = [&]() -> QCoro::Task<QList<HealthCheckCandidate>> {
        ++candidateReads;
        QList<HealthCheckCandidate> list{{QStringLiteral("a"), server.url(QStringLiteral("/ok"))},
                                         {QStringLiteral("b"), server.url(QStringLiteral("/s400"))}};
        co_return list;
    };
    callbacks.healthUpdate = [&](QString id, QDateTime, std::optional<int> code) -> QCoro::Task<void> {
        // Thrown inside a coroutine, so the error travels in the task and appears where the batch
        // awaits it, at the first link.
        if (failUpdate)
            throw DatabaseException(QStringLiteral("Failed to update health check"));
        updates.append({id, code});
        co_return;
    };
    callbacks.invalidTagId = []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); };
    callbacks.hasTag = [](QString, QString) -> QCoro::Task<bool> { co_return false; };
    callbacks.addTag = [](QString, QString) -> QCoro::Task<void> { co_return; };
    callbacks.removeTag = [](QString, QString) -> QCoro::Task<void> { co_return; };
    LinkHealthService health(callbacks, options());

    // On return the batch is suspended in its work, which leaves the service running when the
    // second call is made.
    auto first = start(health.runBatch());
    EXPECT_TRUE(health.isRunning());
    // The refused call gives 0 at once and does not read the candidates; the single read counted
    // below confirms it.
    EXPECT_EQ(qmtest::runTask(health.runBatch()), 0);
    EXPECT_EQ(linesWith(QStringLiteral("Health check already running — skipping")), 1);
    EXPECT_EQ(finish(first), 2);
    EXPECT_EQ(candidateReads, 1);
    EXPECT_EQ(updates, (QList<std::pair<QString, std::optional<int>>>{{QStringLiteral("a"), 200},
                                                                      {QStringLiteral("b"), 400}}));

    failUpdate = true;
    // The batch catches the error, logs it and gives 0. If it let the error out, finish() would
    // rethrow it here.
    EXPECT_EQ(runBatch(health), 0);
    EXPECT_EQ(linesWith(QStringLiteral("Health check batch failed")), 1);
    // The running mark must also be cleared on failure, or the next batch would be skipped as
    // already running.
    EXPECT_FALSE(health.isRunning());
    failUpdate = false;
    EXPECT_EQ(runBatch(health), 2) << "a failed batch leaves the service ready for the next";
}

// Offline nothing is asked; an address that could not be reached once the device went offline is no verdict
// on the link: no status, no tag, and it stays due.
TEST_F(LinkHealthTest, OfflineNothingIsCheckedAndAFailedConnectionIsNoVerdict) {
    insertLink(QStringLiteral("unreached"), QStringLiteral("http://127.0.0.1:1/page"));
    int onlineAnswers = 0;
    LinkHealthService::Callbacks callbacks =
        LinkHealthService::repositoryCallbacks(*links, *tags, [this] { return currentUser; }, clock);
    // Each question uses up one yes: with 2, the first two get yes and the third gets no. Below
    // zero the answer stays no. The counter is captured by reference, so the test can refill it
    // between batches.
    callbacks.isOnline = [&onlineAnswers] { return onlineAnswers-- > 0; };
    LinkHealthService health(callbacks, options());

    EXPECT_EQ(runBatch(health), 0);
    EXPECT_EQ(linesWith(QStringLiteral("Health check skipped: offline")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("Starting health check batch")), 0);

    // Online when the batch starts, offline by the time the connection fails.
    onlineAnswers = 2;
    // A link left without a verdict is not counted as checked.
    EXPECT_EQ(runBatch(health), 0);
    EXPECT_EQ(linesWith(QStringLiteral("Not checked (offline): unreached")), 1);
    EXPECT_FALSE(link(QStringLiteral("unreached")).lastHealthCheckAt().has_value());
    EXPECT_FALSE(tagged(QStringLiteral("unreached")));

    // Online all along, the same failure is a verdict.
    onlineAnswers = 1000;
    // The link is still due because the offline batch left its check time empty, so the same
    // address now brings the count to 1.
    EXPECT_EQ(runBatch(health), 1);
    EXPECT_TRUE(link(QStringLiteral("unreached")).lastHealthCheckAt().has_value());
    EXPECT_TRUE(tagged(QStringLiteral("unreached")));
}

// The health check's own marker is never shown as one of the user's tags, on a card or its meta line.
TEST(LinkHealthTagDisplay, TheHealthMarkerIsNoUserTag) {
    const LinkRules rules;
    const QVariantList tags{QVariantMap{{"name", "invalid-link"}, {"linkCount", 3}},
                            QVariantMap{{"name", "news"}, {"linkCount", 1}}};
    // Only the marker is dropped; the user's own tag passes through with its name.
    const QVariantList shown = rules.userTags(tags);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().toMap().value("name").toString(), QStringLiteral("news"));
    EXPECT_EQ(rules.fitTags(QString(), tags, 1000).value("labels").toStringList(), QStringList{"news"});
    const QVariantMap card = rules.card(nullptr, QStringLiteral("T"), QStringLiteral("https://example.com/a"),
                                        QStringLiteral("website"), QString(), QString(), false, QString(),
                                        tags);
    // The marker is hidden from the labels but still read for this flag, so removing it from the
    // tags before the card is built would lose the warning.
    EXPECT_TRUE(card.value("invalid").toBool()) << "the card still says the link is invalid";
    // The host of the address and the one remaining tag name; the marker must not appear between
    // or after them.
    EXPECT_EQ(card.value("meta").toString(), QStringLiteral("example.com · news"));
}
