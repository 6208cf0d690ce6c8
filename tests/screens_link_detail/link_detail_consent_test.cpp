// Re-processing on the detail page asks the application's one AI consent question: it joins a consent dialog
// that another part of the application already shows, it tells the user when private items are sent (the
// account's setting), and a refusal given before is explained instead of ending in silence.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/routes/ai_consent_gate.h"
#include "app/routes/link_detail_routes.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QCoroSignal>
#include <QTest>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

// Looked up on each call, so the expected texts follow the language that is current at that
// moment.
const qm::AppLocalizations& texts() {
    return qm::L10n::instance().current();
}

// A prompter whose consent dialog stays open until the test answers it; every other question is confirmed.
class HeldConsentPrompter final : public QObject, public qm::Prompter {
    Q_OBJECT
public:
    QList<qm::ConfirmRequest> confirms;
    QStringList snackBars;

    // Other questions land in the same list, so consent dialogs are told apart by their title.
    int consentDialogs() const {
        return int(std::count_if(confirms.begin(), confirms.end(), [](const qm::ConfirmRequest& asked) {
            return asked.title == texts().aiConsentDialogTitle();
        }));
    }

    QCoro::Task<bool> confirm(qm::ConfirmRequest request) override {
        // The title is compared first because the request is moved into the list on the next line.
        const bool consent = request.title == texts().aiConsentDialogTitle();
        confirms.append(std::move(request));
        if (!consent)
            co_return true;
        // The request is already recorded when the wait begins, so a test can see the open dialog
        // and then answer it. An answer emitted before this point would be lost, and one emission
        // releases every dialog that is waiting.
        const bool accepted = co_await qCoro(this, &HeldConsentPrompter::answered);
        co_return accepted;
    }
    void showSnackBar(qm::SnackBarMessage message) override { snackBars.append(message.text); }
    void showContextMenu(QList<qm::AdaptiveMenuItem>, QPointF) override {}
    QCoro::Task<std::optional<int>> chooseInSheet(qm::SheetRequest) override {
        co_return std::nullopt;
    }
Q_SIGNALS:
    void answered(bool accepted);
};

class LinkDetailConsentTest : public ::testing::Test {
protected:
    // The overrides and the language are set before the container is first asked for. The link is
    // saved only once the container reports the signed-in user, because it is stored under that
    // user's id.
    void SetUp() override {
        ASSERT_TRUE(env.listening());
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
        ASSERT_TRUE(env.useHostedAccount());
        user = env.addHostedUser(QStringLiteral("rae@example.com"), QStringLiteral("Rae Reprocess"));
        ASSERT_TRUE(env.signInHosted(user));
        container = &env.container();
        runTask(container->database()->open());
        ASSERT_TRUE(waitFor([&] { return container->currentUser().idOrGuest() == user; }));

        qm::LinkEntity::Fields f;
        f.id = QStringLiteral("r1");
        f.userId = user;
        f.url = QStringLiteral("https://www.example.org/article");
        f.title = QStringLiteral("An article");
        f.sourceType = QStringLiteral("web");
        f.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        f.updatedAt = f.createdAt;
        // The starting state for all tests: a link that leaves "completed" has been queued again,
        // and one that stays there has not.
        f.aiProcessingState = QStringLiteral("completed");
        runTask(container->linkRepository().saveLink(qm::LinkEntity(f)));
    }

    void TearDown() override {
        // The sync's check of the re-processed link ends before the container goes.
        QTest::qWait(300);
        env.dispose();
    }

    // The page loads asynchronously, so the view model is returned only once its data is there and
    // reProcess() has a link to work on.
    std::unique_ptr<qm::LinkDetailViewModel> open() {
        auto vm = std::make_unique<qm::LinkDetailViewModel>(container->screenServices(),
                                                            qm::linkDetailDependencies(*container, QStringLiteral("r1")));
        EXPECT_TRUE(waitFor([&] { return vm->pageState() == qm::LinkDetailViewModel::PageState::Data; }));
        return vm;
    }

    // Read from the repository rather than the view model, so the tests see what was really
    // stored. The link must exist, since the result is used without a check.
    QString processingState() {
        return runTask(container->linkRepository().getLinkById(QStringLiteral("r1"), user))->aiProcessingState();
    }

    // The prompter and the platform actions are declared before the environment, which holds
    // pointers to them, so they are destroyed after it.
    HeldConsentPrompter prompter;
    ScriptedPlatformActions platform;
    ContainerFixture env;
    qm::AppContainer* container = nullptr;
    QString user;
};

TEST_F(LinkDetailConsentTest, ReProcessJoinsTheConsentDialogAlreadyOpen) {
    // A shared link asks first; its dialog is still open when the user re-processes on the detail page.
    QCoro::Task<bool> sharing = qm::ensureAiConsent(*container);
    // The task runs up to its first wait as soon as it is called, so the dialog is already
    // recorded here.
    ASSERT_EQ(prompter.consentDialogs(), 1);
    auto vm = open();
    vm->reProcess();
    // The two questions are the consent dialog opened by sharing and the re-process action's own
    // confirmation, which the prompter accepts at once.
    ASSERT_TRUE(waitFor([&] { return prompter.confirms.size() == 2; }));
    // This gives a second consent dialog time to appear. Without the pause the next check could
    // pass too early.
    QTest::qWait(50);
    EXPECT_EQ(prompter.consentDialogs(), 1) << "one consent dialog at a time";

    // A single answer must satisfy both the sharing task and the re-processing that joined it.
    Q_EMIT prompter.answered(true);
    ASSERT_TRUE(env.until([&] { return sharing.isReady() && !prompter.snackBars.isEmpty(); }));
    EXPECT_TRUE(runTask(std::move(sharing)));
    EXPECT_TRUE(container->aiConsent().isGranted());
    EXPECT_EQ(prompter.snackBars.last(), texts().detailReProcessSuccess());
    EXPECT_NE(processingState(), QStringLiteral("completed"));
}

TEST_F(LinkDetailConsentTest, TheDialogSaysWhenPrivateItemsAreSent) {
    qm::UserSettingsNotifier& settings = container->userSettings();
    runTask(settings.updateProcessPrivateEnabled(true));
    // The setting must have arrived in the notifier before the dialog is built, or its text would
    // be the one for private items left out.
    ASSERT_TRUE(env.until([&] { return settings.processPrivateEnabled(); }));
    auto vm = open();
    vm->reProcess();
    ASSERT_TRUE(waitFor([&] { return prompter.consentDialogs() == 1; }));
    EXPECT_EQ(prompter.confirms.last().message, texts().aiConsentDialogContentPrivateSent());
    EXPECT_FALSE(prompter.confirms.last().dismissOnOutsideClick);
    Q_EMIT prompter.answered(false);
    // Waiting for the refusal to be recorded, and a little longer, gives a wrong explanation the
    // chance to show up before its absence is checked.
    ASSERT_TRUE(waitFor([&] { return container->aiConsent().isAsked(); }));
    QTest::qWait(50);
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << "the refusal just given needs no explanation";
    EXPECT_EQ(processingState(), QStringLiteral("completed"));
}

TEST_F(LinkDetailConsentTest, AnEarlierRefusalIsExplainedAndNothingIsQueued) {
    // The refusal is in place before the page opens, so the user gets no dialog and would see
    // nothing happen without the snack bar.
    container->aiConsent().deny();
    auto vm = open();
    vm->reProcess();
    ASSERT_TRUE(waitFor([&] { return !prompter.snackBars.isEmpty(); }));
    EXPECT_EQ(prompter.snackBars, QStringList{texts().aiConsentDeniedSnackbar()});
    EXPECT_EQ(prompter.consentDialogs(), 0) << "a refusal is never asked again";
    EXPECT_EQ(processingState(), QStringLiteral("completed"));
}

} // namespace
} // namespace qmtest

#include "link_detail_consent_test.moc"
