// The detail actions on one link, its translation state, and moving or copying it.
#include "scripted_link_repository.h"

#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "domain/entities/request_cancel.h"
#include "domain/entities/user_entity.h"
#include "presentation/state/current_user.h"
#include "presentation/state/detail_translation.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_move_copy_controller.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using qm::LinkDetailActionsNotifier;
using qm::LinkEntity;
using Status = LinkDetailActionsNotifier::Status;

const QString kU = QStringLiteral("user-u");

// The values are chosen so that a change shows: the language "de" and the hash "hash-1" are what
// the language and translation tests compare with, and the state "completed" with the error "boom"
// lets the reprocessing test see both replaced.
LinkEntity link(const QString& id, const QString& user = kU) {
    return LinkEntity({.id = id,
                       .userId = user,
                       .workspaceId = user,
                       .url = QStringLiteral("https://x.example"),
                       .title = QStringLiteral("Original"),
                       .description = QStringLiteral("own description"),
                       .contentSummary = QStringLiteral("own summary"),
                       .sourceType = QStringLiteral("manual"),
                       .createdAt = QDateTime::fromSecsSinceEpoch(100, Qt::UTC),
                       .updatedAt = QDateTime::fromSecsSinceEpoch(100, Qt::UTC),
                       .aiProcessingState = QStringLiteral("completed"),
                       .aiProcessingError = QStringLiteral("boom"),
                       .bodyHash = QStringLiteral("hash-1"),
                       .contentLanguage = QStringLiteral("de")});
}

// Runs the detail actions against a scripted repository and a fake clock. The services handed to
// the notifier only count or record their calls, so a test can check both what was stored and
// which follow-up work was asked for. Each test starts signed in as "user-u" with one link, "l1",
// in the local store.
class LinkActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        user.setId(kU);
        repo.local.seed(link(QStringLiteral("l1")));
        // These callbacks are coroutines that finish without waiting, so the counters are already
        // up to date when the action that awaited them returns.
        services.triggerSync = [this]() -> QCoro::Task<void> {
            ++syncs;
            co_return;
        };
        services.triggerProcessingIfIdle = [this]() -> QCoro::Task<void> {
            ++queueTriggers;
            co_return;
        };
        services.queueState = [] { return QStringLiteral("QueueState.idle"); };
        services.invalidateDetail = [this](const QString& id) { invalidated << id; };
        services.resetTranslation = [this](const QString& id) { translationResets << id; };
    }
    std::unique_ptr<LinkDetailActionsNotifier> actions(const QString& id = QStringLiteral("l1")) {
        return std::make_unique<LinkDetailActionsNotifier>(id, repo, user, clock, services);
    }
    // Reads the store again on each call, so an assertion sees what was written and not a copy
    // held by the notifier. An id that is not there throws, which fails the test instead of
    // comparing against an empty link.
    LinkEntity stored(const QString& id = QStringLiteral("l1")) {
        for (const LinkEntity& l : repo.local.storedLinks())
            if (l.id() == id)
                return l;
        throw std::logic_error("missing");
    }

    ScriptedLinkRepository repo;
    qm::CurrentUser user;
    FakeClock clock;
    qm::LinkDetailServices services;
    int syncs = 0;
    int queueTriggers = 0;
    QStringList invalidated;
    QStringList translationResets;
};

// Both timestamps must equal clock.now() as read afterwards, which works because the fixture's
// clock is a fake one and not the system time. The second markRead is the real point: were it to
// write again, updatedAt would be touched and a needless sync started for a link that is already
// read.
TEST_F(LinkActionsTest, MarkReadWritesOnceAndSyncs) {
    auto a = actions();
    runTask(a->markRead());
    EXPECT_TRUE(stored().isRead());
    EXPECT_EQ(stored().readAt(), clock.now());
    EXPECT_EQ(stored().updatedAt(), clock.now());
    EXPECT_EQ(syncs, 1);
    runTask(a->markRead()); // already read: nothing written, no sync
    EXPECT_EQ(repo.local.calls.count(QStringLiteral("updateLink")), 1);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(a->status(), Status::data);
}

// The action does not throw to its caller: the failure ends up as the error status. The first
// toggle accounts for the single sync and the single invalidation.
TEST_F(LinkActionsTest, ToggleFavoriteFlipsAndKeepsAFailureInTheState) {
    auto a = actions();
    runTask(a->toggleFavorite());
    EXPECT_TRUE(stored().isFavorite());
    EXPECT_EQ(invalidated, QStringList{QStringLiteral("l1")});
    EXPECT_EQ(a->status(), Status::data);
    // Only the next updateLink is made to fail, so the second toggle breaks while writing. The
    // favourite must still be true afterwards and syncs must stay at 1, since nothing new was
    // stored that would need sending.
    repo.local.failures.failNext(QStringLiteral("updateLink"), std::make_exception_ptr(qm::DatabaseException(
                                                                   QStringLiteral("Failed to update link"))));
    runTask(a->toggleFavorite());
    EXPECT_EQ(a->status(), Status::error);
    EXPECT_TRUE(stored().isFavorite());
    EXPECT_EQ(syncs, 1);
}

// Reprocessing changes the state from "completed" to "pending_reprocess" and removes the old error
// "boom", but leaves the description in place, so the link keeps its texts while it waits. The
// processing queue is triggered once, after which the status is back to data.
TEST_F(LinkActionsTest, ReProcessQueuesAgainKeepingTheAiFields) {
    auto a = actions();
    EXPECT_TRUE(runTask(a->reProcess()));
    EXPECT_EQ(stored().aiProcessingState(), QStringLiteral("pending_reprocess"));
    EXPECT_FALSE(stored().aiProcessingError());
    EXPECT_EQ(stored().description(), QStringLiteral("own description"));
    EXPECT_EQ(queueTriggers, 1);
    EXPECT_EQ(a->status(), Status::data);
    // A link that is gone: false, the state untouched.
    auto gone = actions(QStringLiteral("nope"));
    // A missing link is reported through the return value alone; it is not treated as an error.
    EXPECT_FALSE(runTask(gone->reProcess()));
    EXPECT_EQ(gone->status(), Status::data);
}

// With no user id set, the action falls back to kGuestUserId as the owner. The guest's own link
// "g1" is deleted and synced, while "l1" belongs to "user-u" and is refused.
TEST_F(LinkActionsTest, DeleteUsesTheGuestIdWhenSignedOutAndReportsWhatCouldNotBeDeleted) {
    repo.local.seed(link(QStringLiteral("g1"), qm::kGuestUserId));
    user.setId(std::nullopt);
    auto guestLink = actions(QStringLiteral("g1"));
    EXPECT_TRUE(runTask(guestLink->deleteLink()));
    EXPECT_TRUE(repo.local.isDeleted(QStringLiteral("g1")));
    EXPECT_EQ(syncs, 1);
    auto foreign = actions(QStringLiteral("l1")); // the user's link is not the guest's
    EXPECT_FALSE(runTask(foreign->deleteLink()));
    EXPECT_EQ(foreign->status(), Status::error);
    // The notifier keeps the failure as an exception_ptr, so it has to be rethrown to read the
    // message. The message names the link and the id the deletion was tried with, which proves
    // that the guest id was used.
    try {
        std::rethrow_exception(foreign->error());
    } catch (const qm::AppException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Link l1 was not deletable by ") + qm::kGuestUserId);
    }
}

// Input is trimmed and lower-cased before it is compared, so "  DE " equals the stored "de" and
// causes no write. "FR" is stored as "fr" first, and the server's failure neither undoes that nor
// shows as an error. Text that is blank after trimming removes the language.
TEST_F(LinkActionsTest, ContentLanguageIsNormalisedAndStoredEvenWhenTheServerFails) {
    auto a = actions();
    runTask(a->setContentLanguage(QStringLiteral("  DE ")));
    EXPECT_EQ(repo.local.calls.count(QStringLiteral("updateLink")), 0); // already "de"
    repo.contentLanguageError = std::make_exception_ptr(qm::NetworkException(QStringLiteral("offline")));
    runTask(a->setContentLanguage(QStringLiteral("FR")));
    EXPECT_EQ(stored().contentLanguage(), QStringLiteral("fr"));
    // The link must have no sync time after the local change, so it still counts as not yet synced
    // although the server could not be reached.
    EXPECT_FALSE(stored().syncedAt());
    // The list holds just "fr": the unchanged "de" was not sent, and the failed attempt was made
    // once without a retry. The translation is reset once as well, because it was made for the
    // previous language.
    EXPECT_EQ(repo.contentLanguageSent, QStringList{QStringLiteral("fr")});
    EXPECT_EQ(translationResets, QStringList{QStringLiteral("l1")});
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(a->status(), Status::data);
    runTask(a->setContentLanguage(QStringLiteral("   ")));
    EXPECT_FALSE(stored().contentLanguage());
}

// Each claim returns a number, and taking a new one makes the earlier ones void. A page that is
// closing or loading late therefore cannot overwrite the URL of the page opened after it.
TEST(OpenLinkOriginalUrlTest, OnlyTheLatestClaimPublishes) {
    qm::OpenLinkOriginalUrlNotifier notifier;
    int notifications = 0;
    QObject::connect(&notifier, &qm::OpenLinkOriginalUrlNotifier::urlChanged, [&] { ++notifications; });
    const int old = notifier.claim();
    const int current = notifier.claim();
    notifier.setUrl(old, QStringLiteral("https://old"));
    EXPECT_FALSE(notifier.url());
    notifier.setUrl(current, QStringLiteral(" https://a "));
    notifier.setUrl(current, QStringLiteral("https://a"));
    EXPECT_EQ(notifier.url(), QStringLiteral("https://a"));
    EXPECT_EQ(notifications, 1);
    // Blank text counts as no URL and clears the one that was set.
    notifier.setUrl(current, QStringLiteral("   "));
    EXPECT_FALSE(notifier.url());
}

// Joins the detail actions and the translation as a pair that call each other: a new content
// language resets the translation, and the translation can correct the content language. Both
// callbacks go through this fixture's members, so both objects must exist before either callback
// runs.
class TranslationTest : public LinkActionsTest {
protected:
    void SetUp() override {
        LinkActionsTest::SetUp();
        // Replaces the recording callback of the base fixture, so translationResets stays empty in
        // these tests. It has to be set before actions() builds the notifier from the services.
        services.resetTranslation = [this](const QString&) { translation->reset(); };
        detail = actions();
        translation = std::make_unique<qm::DetailTranslationNotifier>(
            QStringLiteral("l1"), repo,
            [this](QString language) { return detail->setContentLanguage(language); });
    }
    std::unique_ptr<LinkDetailActionsNotifier> detail;
    std::unique_ptr<qm::DetailTranslationNotifier> translation;
};

// The stored body_hash "hash-1" equals the hash of the link, so the translation still belongs to
// the text and can be shown with no request. Fields it does not contain fall back to the link's
// own values.
TEST_F(TranslationTest, AStoredTranslationOfTheSameBodyIsShownWithoutAskingTheServer) {
    repo.storedTranslation = qm::LinkLocaleTexts{{QStringLiteral("title"), QStringLiteral("Titel")},
                                                 {QStringLiteral("body_hash"), QStringLiteral("hash-1")}};
    runTask(translation->applyCached(link(QStringLiteral("l1")), QStringLiteral("de")));
    EXPECT_TRUE(translation->state().showTranslated);
    EXPECT_EQ(repo.translationRequests, 0);
    // Only the title was translated: the link's own summary and description stay.
    const LinkEntity shown = translation->state().apply(link(QStringLiteral("l1")));
    EXPECT_EQ(shown.title(), QStringLiteral("Titel"));
    EXPECT_EQ(shown.contentSummary(), QStringLiteral("own summary"));
    // A changed text is never covered by the old translation.
    LinkEntity::Fields changed = link(QStringLiteral("l1")).fields();
    // apply compares the hash again each time. With "hash-2" the translated title is left out,
    // even though the state still says that a translation is shown.
    changed.bodyHash = QStringLiteral("hash-2");
    EXPECT_EQ(translation->state().apply(LinkEntity(changed)).title(), QStringLiteral("Original"));
    // Toggling while shown hides at once.
    runTask(translation->toggle(link(QStringLiteral("l1")), QStringLiteral("de")));
    EXPECT_FALSE(translation->state().showTranslated);
    EXPECT_EQ(repo.translationRequests, 0);
}

// A stored translation is used only if both hashes exist and agree. Here "hash-0" does not match
// "hash-1", so the server is asked and its "Neu" replaces the stored "Alt". A link without a hash
// cannot be matched with anything and leads to a second request.
TEST_F(TranslationTest, AnotherBodyHashOrNoneAsksTheServer) {
    repo.storedTranslation = qm::LinkLocaleTexts{{QStringLiteral("title"), QStringLiteral("Alt")},
                                                 {QStringLiteral("body_hash"), QStringLiteral("hash-0")}};
    repo.translationAnswer = {{QStringLiteral("title"), QStringLiteral("Neu")},
                              {QStringLiteral("source_language"), QStringLiteral("en")}};
    runTask(translation->toggle(link(QStringLiteral("l1")), QStringLiteral("de")));
    EXPECT_EQ(repo.translationRequests, 1);
    EXPECT_EQ(translation->state().title, QStringLiteral("Neu"));
    EXPECT_EQ(translation->state().sourceLanguage, QStringLiteral("en"));
    // Without this reset the next toggle would merely hide the translation that is being shown,
    // and no second request would be made.
    translation->reset();
    LinkEntity::Fields noHash = link(QStringLiteral("l1")).fields();
    noHash.bodyHash = std::nullopt;
    runTask(translation->toggle(LinkEntity(noHash), QStringLiteral("de")));
    EXPECT_EQ(repo.translationRequests, 2);
}

TEST_F(TranslationTest, TogglingWhileLoadingStartsNoSecondRequest) {
    repo.translationAnswer = {{QStringLiteral("title"), QStringLiteral("Neu")}};
    repo.holdTranslation = true;
    // A QCoro task starts running when it is called, not when it is awaited. The toggle has
    // therefore already reached the held request when the next line checks isLoading.
    auto first = translation->toggle(link(QStringLiteral("l1")), QStringLiteral("de"));
    EXPECT_TRUE(translation->state().isLoading);
    runTask(translation->toggle(link(QStringLiteral("l1")), QStringLiteral("de")));
    // A stored translation found meanwhile does not overwrite the running toggle either.
    repo.storedTranslation = qm::LinkLocaleTexts{{QStringLiteral("title"), QStringLiteral("Alt")},
                                                 {QStringLiteral("body_hash"), QStringLiteral("hash-1")}};
    // The stored "Alt" has a matching hash and would be shown if nothing were running. As a toggle
    // is in progress, it must leave the loading state alone; the title at the end is the server's
    // "Neu".
    runTask(translation->applyCached(link(QStringLiteral("l1")), QStringLiteral("de")));
    EXPECT_TRUE(translation->state().isLoading);
    // Lets the held request answer. The first task is then run to its end, so that the checks
    // below see the final state.
    repo.release();
    runTask(std::move(first));
    EXPECT_EQ(repo.translationRequests, 1);
    EXPECT_EQ(translation->state().title, QStringLiteral("Neu"));
}

// The code same_language is not passed on as a failure: the server has found that the text already
// is in the language asked for. The link's language is corrected from "de" to "fr" through the
// callback, and the translation goes back to its empty state.
TEST_F(TranslationTest, SameLanguageCorrectsTheContentLanguageAndOtherErrorsReachTheCaller) {
    repo.translationError = std::make_exception_ptr(qm::QuillmereApiException(
        QStringLiteral("same"), {.statusCode = 400, .code = QStringLiteral("same_language")}));
    runTask(translation->toggle(link(QStringLiteral("l1")), QStringLiteral("fr")));
    EXPECT_EQ(stored().contentLanguage(), QStringLiteral("fr"));
    EXPECT_EQ(translation->state(), qm::DetailTranslation{});

    // Any other code, such as this one with status 503, is thrown to the caller. The state must be
    // empty again as well; if it stayed loading, later toggles would be ignored.
    repo.translationError = std::make_exception_ptr(qm::QuillmereApiException(
        QStringLiteral("down"), {.statusCode = 503, .code = QStringLiteral("unavailable")}));
    EXPECT_THROW(runTask(translation->toggle(link(QStringLiteral("l1")), QStringLiteral("it"))),
                 qm::QuillmereApiException);
    EXPECT_EQ(translation->state(), qm::DetailTranslation{});
}

// Adds a controller whose online check answers with the member "online". The value is read when
// the check runs, so a test can go offline and back with the same controller.
class MoveCopyTest : public LinkActionsTest {
protected:
    std::unique_ptr<qm::LinkMoveCopyController> controller() {
        return std::make_unique<qm::LinkMoveCopyController>(repo, user, [this]() -> QCoro::Task<bool> {
            ++checks;
            co_return online;
        });
    }
    bool online = true;
    int checks = 0;
};

// The state always describes the latest attempt: the guest reason gives way to moveRequiresOnline,
// and a success clears it. No call may reach the repository while blocked. The properties are
// checked next to the state because they carry the short form, "guest" instead of
// "LinkMoveCopyBlockReason.guest".
TEST_F(MoveCopyTest, GuestsAndOfflineRequestsAreBlockedWithoutSending) {
    auto c = controller();
    user.setId(std::nullopt);
    EXPECT_FALSE(runTask(c->moveLink(QStringLiteral("l1"), QStringLiteral("team"), false)));
    EXPECT_EQ(c->state().blockReason, qm::LinkMoveCopyBlockReason::guest);
    EXPECT_EQ(qm::toString(*c->state().blockReason), QStringLiteral("LinkMoveCopyBlockReason.guest"));
    EXPECT_EQ(c->property("blockReason").toString(), QStringLiteral("guest"));
    user.setId(kU);
    online = false;
    EXPECT_FALSE(runTask(c->moveLink(QStringLiteral("l1"), QStringLiteral("team"), false)));
    EXPECT_EQ(c->state().blockReason, qm::LinkMoveCopyBlockReason::moveRequiresOnline);
    EXPECT_EQ(c->property("blockReason").toString(), QStringLiteral("moveRequiresOnline"));
    EXPECT_EQ(repo.moveCopyCalls, 0);
    online = true;
    EXPECT_EQ(runTask(c->copyLink(QStringLiteral("l1"), QStringLiteral("team"), true)),
              QStringLiteral("server-id"));
    EXPECT_FALSE(c->state().blockReason);
    EXPECT_EQ(c->state().lastLinkId, QStringLiteral("server-id"));
    EXPECT_TRUE(c->state().wasCopy);
    EXPECT_EQ(c->property("lastLinkId").toString(), QStringLiteral("server-id"));
    EXPECT_TRUE(c->property("wasCopy").toBool());
    EXPECT_TRUE(c->property("blockReason").toString().isEmpty());
    // The move after the copy has to set wasCopy back to false, or its result would be reported as
    // a copy.
    EXPECT_EQ(runTask(c->moveLink(QStringLiteral("l1"), QStringLiteral("team"), false)),
              QStringLiteral("server-id"));
    EXPECT_FALSE(c->state().wasCopy);
    c->clearResult();
    EXPECT_FALSE(c->state().lastLinkId);
}

// The API error is wrapped in a NetworkException, as the outer type the caller catches. It is
// thrown to the caller and also kept in the state, and the single repository call shows that a
// failed move is not repeated.
TEST_F(MoveCopyTest, AServerErrorIsSentOnceKeptAndRethrown) {
    auto c = controller();
    repo.moveCopyError = std::make_exception_ptr(qm::NetworkException(
        QStringLiteral("Already there"),
        std::make_exception_ptr(qm::QuillmereApiException(
            QStringLiteral("Already there"), {.code = QStringLiteral("link_already_in_workspace")}))));
    EXPECT_THROW(runTask(c->moveLink(QStringLiteral("l1"), QStringLiteral("team"), false)),
                 qm::NetworkException);
    EXPECT_EQ(repo.moveCopyCalls, 1);
    EXPECT_FALSE(c->state().isSubmitting);
    ASSERT_TRUE(c->state().error);
    EXPECT_FALSE(c->property("errorMessage").toString().isEmpty());
    // The message is meant for display, so no exception type name may appear in it.
    EXPECT_FALSE(c->property("errorMessage").toString().contains(QStringLiteral("Exception"))) << c->property("errorMessage").toString().toStdString();
    EXPECT_FALSE(c->property("submitting").toBool());
}

TEST_F(MoveCopyTest, CancellingARunningCopyIgnoresItsLateAnswer) {
    auto c = controller();
    c->cancelActive(); // nothing running: nothing changes
    EXPECT_FALSE(c->state().isSubmitting);
    // Both late outcomes are tried on the same controller: an answer that succeeds and one that
    // fails after the cancel. Neither may leave a link id or an error behind.
    for (const bool lateFailure : {false, true}) {
        repo.holdMoveCopy = true;
        repo.moveCopyError = lateFailure
                                 ? std::make_exception_ptr(qm::NetworkException(QStringLiteral("cancelled")))
                                 : nullptr;
        // Starts with a value so that the check for an empty result proves that the copy finished
        // and returned nothing.
        std::optional<QString> result = QStringLiteral("unset");
        // The coroutine uses the captures of this lambda after it is suspended, so the lambda must
        // live until the task is done. The task is run to its end within the same round of the
        // loop.
        auto running = [&]() -> QCoro::Task<void> {
            result = co_await c->copyLink(QStringLiteral("l1"), QStringLiteral("team"), false);
        };
        auto task = running();
        EXPECT_TRUE(c->state().isSubmitting);
        // Submitting ends at once, without waiting for the repository, which is told through the
        // cancel token. The answer released below arrives when the controller no longer expects
        // it.
        c->cancelActive();
        EXPECT_FALSE(c->state().isSubmitting);
        EXPECT_TRUE(repo.lastCancel->isCancelled());
        repo.release();
        runTask(std::move(task));
        EXPECT_FALSE(result) << lateFailure;
        EXPECT_FALSE(c->state().error) << lateFailure;
        EXPECT_FALSE(c->state().lastLinkId) << lateFailure;
    }
}

// A link is not in a team if its workspace is missing, empty, the user's id or the personal row's
// id; "t" is none of these and counts as a team. Leaving a team needs the role "owner", and an
// unknown role is refused like "member". Outside a team the role does not matter.
TEST(LinkMovePermissionTest, OnlyTeamOwnersMoveTeamLinks) {
    const QString user = QStringLiteral("u");
    EXPECT_FALSE(qm::linkSourceIsTeamWorkspace(user, std::nullopt, user));
    EXPECT_FALSE(qm::linkSourceIsTeamWorkspace(QString(), std::nullopt, user));
    EXPECT_FALSE(qm::linkSourceIsTeamWorkspace(std::nullopt, std::nullopt, user));
    EXPECT_FALSE(qm::linkSourceIsTeamWorkspace(QStringLiteral("p"), QStringLiteral("p"), user));
    EXPECT_TRUE(qm::linkSourceIsTeamWorkspace(QStringLiteral("t"), QStringLiteral("p"), user));
    EXPECT_FALSE(qm::canMoveLinkOutOfWorkspace(QStringLiteral("member"), true));
    EXPECT_FALSE(qm::canMoveLinkOutOfWorkspace(std::nullopt, true));
    EXPECT_TRUE(qm::canMoveLinkOutOfWorkspace(QStringLiteral("owner"), true));
    EXPECT_TRUE(qm::canMoveLinkOutOfWorkspace(std::nullopt, false));
}

} // namespace
} // namespace qmtest
