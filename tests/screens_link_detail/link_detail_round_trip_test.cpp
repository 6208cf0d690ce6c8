// The detail page as the router shows it, built by its route from the application's container, over the fake
// backend: translate, re-process (behind the AI consent dialog) and delete reach the server and the library,
// and a page closed (its link state released) while an answer is on its way shows nothing and touches
// nothing that was freed.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/router.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/scripted_prompter.h"
#include "fakes/watched_auth_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qm::LinkDetailViewModel;

const QString kUser = QStringLiteral("user-1");
const QString kLink = QStringLiteral("l1");
const QString kOther = QStringLiteral("l2");

class LinkDetailRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.listening());
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
        personal = env.useWatchedUser(kUser);
        for (const QString& id : {kLink, kOther}) {
            server.seedLink(QJsonObject{{"id", id},
                                        {"user_id", kUser},
                                        {"workspace_id", personal},
                                        {"url", "https://server.example/article"},
                                        {"title", "An article"},
                                        {"description", "A description long enough to be worth translating."},
                                        {"content_summary", "A summary"},
                                        {"ai_processing_state", "completed"},
                                        {"body_hash", "hash-1"},
                                        {"content_language", "de"}});
        }
        env.watchedAccount->signIn(kUser);
        container = &env.container();
        qmtest::runTask(container->database()->open());
        ASSERT_TRUE(syncInBackground());
        ASSERT_TRUE(localLink().has_value()) << "the server's link reached the library";
        // Going back counts when the router leaves a page; a page lies under every detail page opened here.
        QObject::connect(&container->router(), &qm::Router::popRequested, &container->router(), [this] { ++backs; });
        open(kOther).reset();
        ASSERT_EQ(container->linkStates().liveCount(), 0);
    }

    bool syncInBackground() {
        QCoro::Task<void> run = container->syncTrigger().triggerBackgroundSync();
        const bool ended = env.until([&] { return run.isReady(); });
        if (ended)
            qmtest::runTask(std::move(run));
        return ended;
    }

    std::optional<qm::LinkEntity> localLink(const QString& id = kLink) {
        return qmtest::runTask(container->linkRepository().getLinkById(id, kUser));
    }

    // The page the router shows for the link, its view model built by the route.
    std::unique_ptr<LinkDetailViewModel> open(const QString& id = kLink) {
        qm::Router& router = container->router();
        QObject* shown = nullptr;
        const QMetaObject::Connection shows = QObject::connect(
            &router, &qm::Router::pageRequested, &router,
            [&shown](qm::Router::Mode, const QUrl&, const QVariantMap& properties, const QString&) {
                shown = properties.value(QStringLiteral("viewModel")).value<QObject*>();
            });
        router.push(QStringLiteral("/link/") + id);
        EXPECT_TRUE(qmtest::waitFor([&] { return shown != nullptr; }));
        QObject::disconnect(shows);
        auto vm = std::unique_ptr<LinkDetailViewModel>(qobject_cast<LinkDetailViewModel*>(shown));
        EXPECT_TRUE(vm) << "the route made the detail page's view model";
        if (!vm)
            return vm;
        EXPECT_TRUE(qmtest::waitFor([&] { return vm->pageState() == LinkDetailViewModel::PageState::Data; }));
        return vm;
    }

    static QString translationRoute() { return qmtest::FakeApiBackend::key("POST", "/links/{id}/translation"); }

    // Before the container, which keeps them as its screens' prompter and platform actions.
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qmtest::ContainerFixture env;
    qmtest::FakeApiBackend& server = env.api;
    qm::AppContainer* container = nullptr;
    QString personal;
    int backs = 0;
};

TEST_F(LinkDetailRoundTripTest, TranslateReProcessAndDeleteGoThroughTheServerAndTheLibrary) {
    auto vm = open();
    ASSERT_TRUE(vm->showTranslate());
    qmtest::runTask(vm->toggleTranslationFlow());
    EXPECT_EQ(server.callCount(translationRoute()), 1);
    EXPECT_TRUE(vm->isShowingTranslation());
    EXPECT_EQ(vm->title(), QStringLiteral("[en] An article")) << "the server's translation is shown";
    qmtest::runTask(vm->toggleTranslationFlow());
    EXPECT_FALSE(vm->isShowingTranslation());

    // The server says a link is already in the reader's language: the link is relabelled.
    server.state().links[kOther].insert("content_language", "en");
    auto other = open(kOther);
    ASSERT_TRUE(other->showTranslate());
    qmtest::runTask(other->toggleTranslationFlow());
    ASSERT_TRUE(env.until([&] { return localLink(kOther)->contentLanguage() == QStringLiteral("en"); }));
    ASSERT_TRUE(env.until([&] { return !other->showTranslate(); }));
    EXPECT_FALSE(other->isShowingTranslation());
    EXPECT_TRUE(prompter.snackBars.isEmpty());
    other.reset();
    // The other link's page closes, so this link's page is the one shown again.
    container->router().pop();
    backs = 0;

    // Re-processing asks for the AI consent that was never given, then stores the answer.
    prompter.confirmAnswers = {true, true};
    qmtest::runTask(vm->reProcessFlow());
    ASSERT_EQ(prompter.confirms.size(), 2);
    EXPECT_EQ(prompter.confirms.at(1).title, qm::L10n::instance().current().aiConsentDialogTitle());
    EXPECT_TRUE(container->aiConsent().isGranted());
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Entry queued for re-processing"));
    EXPECT_NE(localLink()->aiProcessingState(), QStringLiteral("completed"));

    prompter.confirmAnswers = {true};
    qmtest::runTask(vm->deleteLinkFlow());
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(localLink().has_value());
    ASSERT_TRUE(env.until([&] { return !server.link(kLink).value("deleted_at").toString().isEmpty(); }))
        << "the deletion was pushed";
    vm.reset();
    env.dispose();
}

// Each action is started, then the page and its link state are released before the answer arrives.
TEST_F(LinkDetailRoundTripTest, APageClosedAtAnyAwaitShowsNothingAndFreesNothingInUse) {
    struct Case {
        const char* name;
        std::function<void()> script;
        std::function<void(LinkDetailViewModel&)> start;
        std::function<bool()> answered;
    };
    const auto translate = [](LinkDetailViewModel& vm) { vm.toggleTranslation(); };
    int translationsBefore = 0;
    const auto translationAnswered = [&] { return server.callCount(translationRoute()) > translationsBefore; };
    // The answer that is kept in the library comes last: the others would otherwise never ask the server.
    const QList<Case> cases{
        {"same language",
         [this] {
             server.state().links[kLink].insert("content_language", "en");
             server.scriptFaults(translationRoute(), {qmtest::FakeFault::delayed(150ms)});
         },
         translate, translationAnswered},
        {"translation fails",
         [this] { server.scriptFaults(translationRoute(), {qmtest::FakeFault::status(500).after(150ms)}); }, translate,
         translationAnswered},
        {"translation arrives", [this] { server.scriptFaults(translationRoute(), {qmtest::FakeFault::delayed(150ms)}); },
         translate, translationAnswered},
        {"re-process", [this] { prompter.confirmAnswers = {true}; },
         [](LinkDetailViewModel& vm) { vm.reProcess(); }, [] { return true; }},
        {"delete", [this] { prompter.confirmAnswers = {true}; },
         [](LinkDetailViewModel& vm) { vm.deleteLink(); }, [this] { return !localLink().has_value(); }},
    };
    // Consent was given before: re-processing asks nothing more than its confirmation.
    container->aiConsent().grant();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.state().links[kLink].insert("content_language", "de");
        translationsBefore = server.callCount(translationRoute());
        c.script();
        auto vm = open();
        c.start(*vm);
        vm.reset();
        ASSERT_EQ(container->linkStates().liveCount(), 0) << "nothing holds the link's state any more";
        ASSERT_TRUE(env.until(c.answered));
        // Long enough for the late answer and whatever would follow it.
        QTest::qWait(400);
        EXPECT_TRUE(prompter.snackBars.isEmpty());
        EXPECT_EQ(backs, 0);
    }
    env.dispose();
}

} // namespace
