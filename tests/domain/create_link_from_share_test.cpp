/*
 * Runs CreateLinkFromShare against a fake repository and a fake clock, and checks both its answer
 * and what it left behind. A request goes through a duplicate lookup by content hash, then a save,
 * then a follow-up that either starts processing through the entry callback or hands the link to
 * the push callback. The fixture owns the repository, the recorded callback ids and the clock, so
 * a test reads them after runTask has driven the coroutine to its result. Table-driven tests build
 * their own repository for each case, since seeded links and recorded calls would otherwise carry
 * over.
 */
#include "domain/usecases/create_link_from_share.h"

#include "support/run_task.h"
#include "fakes/fake_link_repository.h"
#include "support/fake_clock.h"

#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "core/utils/app_logger.h"
#include "domain/repositories/watch.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qm;
using qmtest::FakeLinkRepository;

namespace {

// This id also serves as the workspace id of the user's own workspace: request() and several
// seeded links pass kUser for both.
const QString kUser = QStringLiteral("user-1");
const QString kOtherMember = QStringLiteral("user-2");
const QString kTeam = QStringLiteral("team-1");

// The value missing means that no callback is supplied, which differs from notStarted, where the
// callback runs and answers false.
enum class EntryAnswer { missing, started, notStarted, fails };

// Records the ids that each callback receives. The lambdas capture this, so the object has to stay
// in place and outlive the use case, including a follow-up that is still suspended.
struct Callbacks {
    QStringList pushed;
    QStringList entries;

    CreateLinkFromShare::PushCallback push() {
        return [this](QString id) -> QCoro::Task<bool> {
            pushed.append(id);
            co_return true;
        };
    }

    // For missing the returned callback is empty, so the use case sees that entry creation is not
    // offered at all.
    CreateLinkFromShare::EntryCreatedCallback entry(EntryAnswer answer) {
        if (answer == EntryAnswer::missing)
            return {};
        // The id is recorded before the throw, so a failing call still counts as one entry call.
        // As this is a coroutine, the exception is kept in the task and surfaces where the task is
        // awaited, not at the call.
        return [this, answer](QString id) -> QCoro::Task<bool> {
            entries.append(id);
            if (answer == EntryAnswer::fails)
                throw NetworkException(QStringLiteral("Connection failed"));
            co_return answer == EntryAnswer::started;
        };
    }
};

// Builds a link that is already in the repository. Its URL equals the one in request(), so when a
// test finds no duplicate although such a link exists, the URL alone did not make it one.
LinkEntity storedLink(const QString& id, const QString& userId, const QString& workspaceId,
                      const QString& hash) {
    const QDateTime created(QDate(2025, 12, 1), QTime(8, 0), Qt::UTC);
    return LinkEntity({.id = id,
                       .userId = userId,
                       .workspaceId = workspaceId,
                       .url = QStringLiteral("https://example.com/a"),
                       .title = QStringLiteral("Existing"),
                       .sourceType = QStringLiteral("website"),
                       .createdAt = created,
                       .updatedAt = created,
                       .aiProcessingState = QStringLiteral("completed"),
                       .contentHash = hash});
}

// The defaults describe a public item with a hash, captured into the user's own workspace. The
// spaces around the title are there to show whether the use case trims it.
CreateLinkFromShareRequest request(std::optional<QString> hash = QStringLiteral("hash-a"),
                                   bool isPrivate = false, std::optional<QString> workspaceId = kUser) {
    return {.userId = kUser,
            .workspaceId = std::move(workspaceId),
            .url = QStringLiteral("https://example.com/a"),
            .title = QStringLiteral("  Shared title "),
            .description = QStringLiteral("shared text"),
            .sourceType = QStringLiteral("website"),
            .localMediaPath = std::nullopt,
            .contentHash = std::move(hash),
            .isPrivate = isPrivate};
}

class CreateLinkFromShareTest : public ::testing::Test {
protected:
    // The tests call this as a temporary, which lives until the end of the full expression and
    // therefore through runTask. A test whose follow-up resumes later needs a named object
    // instead.
    CreateLinkFromShare useCase(EntryAnswer answer = EntryAnswer::started) {
        return CreateLinkFromShare(links, callbacks.push(), callbacks.entry(answer), clock);
    }

    // Records a failure on the wrong alternative but does not throw: the caller gets an empty
    // CreateLinkSaved, and its later id checks fail in turn.
    CreateLinkSaved expectSaved(const CreateLinkFromShareResult& result) {
        EXPECT_TRUE(std::holds_alternative<CreateLinkSaved>(result));
        return std::holds_alternative<CreateLinkSaved>(result) ? std::get<CreateLinkSaved>(result)
                                                               : CreateLinkSaved{};
    }

    // Counts the recorded saveLink calls, not the stored links; seeding adds nothing, so a test
    // can seed one link and still expect 0. The cast lets the result be compared with plain int
    // literals.
    int savedCount() const { return int(links.calls.count(QStringLiteral("saveLink"))); }

    FakeLinkRepository links;
    Callbacks callbacks;
    qmtest::FakeClock clock;
};

} // namespace

// Follows a public item with an unknown hash into an empty repository and checks the stored fields
// one by one, because LinkEntity equality looks at the id only.
TEST_F(CreateLinkFromShareTest, StoresANewLinkWithItsStartingState) {
    const auto result = qmtest::runTask(useCase().call(request(QStringLiteral("hash-a"), false)));

    const CreateLinkSaved saved = expectSaved(result);
    EXPECT_EQ(saved.title, QStringLiteral("  Shared title ")); // carried unchanged
    // The pattern accepts a lower-case version 4 UUID without braces: the third group starts with
    // 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(saved.linkId)
                    .hasMatch())
        << saved.linkId.toStdString();

    // This has to be an ASSERT, since first() on an empty list is not allowed.
    ASSERT_EQ(links.storedLinks().size(), 1);
    const LinkEntity link = links.storedLinks().first();
    EXPECT_EQ(link.id(), saved.linkId);
    EXPECT_EQ(link.userId(), kUser);
    EXPECT_EQ(link.workspaceId(), kUser);
    EXPECT_EQ(link.url(), QStringLiteral("https://example.com/a"));
    EXPECT_EQ(link.title(), QStringLiteral("  Shared title "));
    EXPECT_EQ(link.description(), QStringLiteral("shared text"));
    EXPECT_EQ(link.sourceType(), QStringLiteral("website"));
    EXPECT_EQ(link.contentHash(), QStringLiteral("hash-a"));
    EXPECT_EQ(link.aiProcessingState(), QStringLiteral("pending"));
    // Exact equality is possible because the time comes from the injected clock, and one instant
    // serves for both fields.
    EXPECT_EQ(link.createdAt(), clock.now());
    EXPECT_EQ(link.updatedAt(), link.createdAt());
    EXPECT_FALSE(link.isFavorite());
    EXPECT_FALSE(link.isRead());
    EXPECT_FALSE(link.isPrivate());
    EXPECT_TRUE(link.tags().isEmpty());
    EXPECT_TRUE(link.extractedUrls().isEmpty());
    EXPECT_EQ(link.categoryId(), std::nullopt);
    EXPECT_EQ(link.syncedAt(), std::nullopt);
    EXPECT_EQ(link.remoteMediaPath(), std::nullopt);
    EXPECT_EQ(link.displayTitle(), std::nullopt);
}

// The seeded link matches in hash and workspace, so the answer carries that link, and neither the
// save nor a callback runs.
TEST_F(CreateLinkFromShareTest, ReportsTheDuplicateInTheCaptureWorkspaceAndWritesNothing) {
    links.seed(storedLink(QStringLiteral("old"), kUser, kUser, QStringLiteral("hash-a")));

    const auto result = qmtest::runTask(useCase().call(request()));

    ASSERT_TRUE(std::holds_alternative<CreateLinkDuplicate>(result));
    EXPECT_EQ(std::get<CreateLinkDuplicate>(result).existing.id(), QStringLiteral("old"));
    EXPECT_EQ(savedCount(), 0);
    EXPECT_TRUE(callbacks.pushed.isEmpty());
    EXPECT_TRUE(callbacks.entries.isEmpty());
}

// The duplicate scope is the workspace, not the owner: user-1 shares into team-1, where user-2
// already holds hash-a, and gets that member's link back.
TEST_F(CreateLinkFromShareTest, AnotherMembersLinkInTheTeamIsTheDuplicate) {
    links.seed(storedLink(QStringLiteral("theirs"), kOtherMember, kTeam, QStringLiteral("hash-a")));

    const auto result = qmtest::runTask(useCase().call(request(QStringLiteral("hash-a"), false, kTeam)));

    ASSERT_TRUE(std::holds_alternative<CreateLinkDuplicate>(result));
    EXPECT_EQ(std::get<CreateLinkDuplicate>(result).existing.id(), QStringLiteral("theirs"));
}

// Each case breaks one condition of a duplicate: a hash in the request, a live link, or the same
// workspace.
TEST_F(CreateLinkFromShareTest, StoresANewLinkWhenNoLiveLinkOfTheScopeSharesTheHash) {
    struct Case {
        const char* name;
        std::optional<QString> requestHash;
        bool seedDeleted;
        QString seedWorkspace;
    };
    const Case cases[] = {
        {"no hash in the request", std::nullopt, false, kUser},
        {"only a soft-deleted link has the hash", QStringLiteral("hash-a"), true, kUser},
        {"the same hash lives in another workspace", QStringLiteral("hash-a"), false, kTeam},
    };
    for (const Case& c : cases) {
        FakeLinkRepository repository;
        repository.seed(storedLink(QStringLiteral("old"), kUser, c.seedWorkspace, QStringLiteral("hash-a")),
                        c.seedDeleted);
        CreateLinkFromShare share(repository, callbacks.push(), {}, clock);

        const auto result = qmtest::runTask(share.call(request(c.requestHash)));

        EXPECT_TRUE(std::holds_alternative<CreateLinkSaved>(result)) << c.name;
        // Two links are the seeded one, which is counted even when soft-deleted, plus the new one.
        EXPECT_EQ(repository.storedLinks().size(), 2) << c.name;
        // Without a hash the lookup is skipped altogether, so a missing hash never matches other
        // links.
        EXPECT_EQ(repository.calls.contains(QStringLiteral("findByContentHash")), c.requestHash.has_value())
            << c.name;
    }
}

// The seeded link would be a duplicate if the lookup worked. Whether it fails with a database
// error or a programming error, the item is saved as if nothing had been found, giving 2 links.
TEST_F(CreateLinkFromShareTest, AFailingDuplicateLookupStillStoresTheItem) {
    const std::exception_ptr failures[] = {
        std::make_exception_ptr(DatabaseException(QStringLiteral("Failed to find link by content hash"))),
        std::make_exception_ptr(ProgrammingError("Expected a single row, found 2")),
    };
    for (const auto& failure : failures) {
        FakeLinkRepository repository;
        repository.seed(storedLink(QStringLiteral("old"), kUser, kUser, QStringLiteral("hash-a")));
        repository.failures.failNext(QStringLiteral("findByContentHash"), failure);
        CreateLinkFromShare share(repository, callbacks.push(), {}, clock);

        const auto result = qmtest::runTask(share.call(request()));

        EXPECT_TRUE(std::holds_alternative<CreateLinkSaved>(result));
        EXPECT_EQ(repository.storedLinks().size(), 2);
    }
}

// Entry creation is tried only for a public item with a callback present. The push runs in every
// case except the one where the entry callback answered true; an exception there counts like
// false, so "entry creation fails" gives 1 entry call and 1 push.
TEST_F(CreateLinkFromShareTest, FollowUpDecidesBetweenProcessingAndPush) {
    struct Case {
        const char* name;
        bool isPrivate;
        EntryAnswer answer;
        int entryCalls;
        int pushCalls;
    };
    const Case cases[] = {
        {"private item, processing available", true, EntryAnswer::started, 0, 1},
        {"private item, no entry creation", true, EntryAnswer::missing, 0, 1},
        {"no entry creation", false, EntryAnswer::missing, 0, 1},
        {"processing started", false, EntryAnswer::started, 1, 0},
        {"processing not started", false, EntryAnswer::notStarted, 1, 1},
        {"entry creation fails", false, EntryAnswer::fails, 1, 1},
    };
    for (const Case& c : cases) {
        FakeLinkRepository repository;
        // Fresh counters for each case; declared before the use case, so they are destroyed after
        // it.
        Callbacks calls;
        CreateLinkFromShare share(repository, calls.push(), calls.entry(c.answer), clock);

        const CreateLinkSaved saved =
            expectSaved(qmtest::runTask(share.call(request(std::nullopt, c.isPrivate))));

        EXPECT_EQ(calls.entries.size(), c.entryCalls) << c.name;
        EXPECT_EQ(calls.pushed.size(), c.pushCalls) << c.name;
        // Both callbacks must get the id that was returned to the caller.
        for (const QString& id : calls.entries + calls.pushed)
            EXPECT_EQ(id, saved.linkId) << c.name;
        EXPECT_EQ(repository.storedLinks().first().isPrivate(), c.isPrivate) << c.name;
    }
}

// With notStarted both callbacks would run after a successful save, so two empty lists show that
// the failure stopped the follow-up.
TEST_F(CreateLinkFromShareTest, ASaveFailureReachesTheCallerAndNothingFollows) {
    links.failures.failNext(QStringLiteral("saveLink"), std::make_exception_ptr(DatabaseException(
                                                            QStringLiteral("Failed to save link"))));

    try {
        qmtest::runTask(useCase(EntryAnswer::notStarted).call(request()));
        // FAIL() returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "expected the save failure";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to save link"));
    }
    EXPECT_TRUE(callbacks.entries.isEmpty());
    EXPECT_TRUE(callbacks.pushed.isEmpty());
}

// The entry callback suspends on the gate, which holds the follow-up open while call() already
// delivers its result.
TEST_F(CreateLinkFromShareTest, ReturnsBeforeTheFollowUpHasFinished) {
    auto gate = Watch<bool>::create();
    // A named object keeps the use case and its callbacks alive after call() has returned, because
    // the follow-up resumes only once the gate is set.
    CreateLinkFromShare share(
        links, callbacks.push(),
        [&, gate](QString id) -> QCoro::Task<bool> {
            callbacks.entries.append(id);
            co_return co_await firstValue(gate);
        },
        clock);

    const CreateLinkSaved saved = expectSaved(qmtest::runTask(share.call(request())));
    // The entry callback has started by now, but the push waits for its answer.
    EXPECT_EQ(callbacks.entries, QStringList{saved.linkId});
    EXPECT_TRUE(callbacks.pushed.isEmpty());

    gate->set(false);                  // processing did not start: the link is pushed afterwards
    QCoreApplication::processEvents(); // awaiting a signal resumes through the event loop
    EXPECT_EQ(callbacks.pushed, QStringList{saved.linkId});
}

TEST_F(CreateLinkFromShareTest, AFailedPushIsLoggedAndNeverReachesTheCaller) {
    QStringList console;
    // The writer is set through a static function and refers to a local list, so it must be
    // removed before that list goes out of scope.
    AppLogger::setConsoleWriter([&](const QString& line) { console.append(line); });
    CreateLinkFromShare share(
        links,
        [](QString) -> QCoro::Task<bool> { throw NetworkException(QStringLiteral("Connection failed")); }, {},
        clock);

    const CreateLinkSaved saved = expectSaved(qmtest::runTask(share.call(request())));
    // Reset before the ASSERT below, which returns early on failure and would leave a writer that
    // points to a destroyed list.
    AppLogger::setConsoleWriter({});

    ASSERT_FALSE(console.isEmpty());
    // The lines are joined because the id and the error text may be logged on separate lines.
    EXPECT_TRUE(console.join(QLatin1Char('\n')).contains(saved.linkId));
    EXPECT_TRUE(console.join(QLatin1Char('\n')).contains(QStringLiteral("Connection failed")));
}
