// The detail page's view model over the application's container and the fake backend: the re-read of an
// unfinished link, the actions with their dialogs, consent and snack bars, the guard after every await, what
// the sections show, and which files may be opened. The page is built from the container the way its route
// builds it; only the speech engine and player are stand-ins, and the re-read runs every 20 ms.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "fake_speech.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/router.h"
#include "app/routes/link_detail_routes.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/tag_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/tag_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/scripted_prompter.h"
#include "fakes/watched_auth_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using namespace std::chrono_literals;
using qm::LinkDetailViewModel;
using PageState = LinkDetailViewModel::PageState;

const QString kUser = QStringLiteral("user-u");

QJsonObject serverLink(const QString& id, const QString& url = QStringLiteral("https://www.example.org/article")) {
    return QJsonObject{{"id", id},
                       {"user_id", kUser},
                       {"url", url},
                       {"title", "An article"},
                       {"description", "A description that is long enough to be read aloud by the bar."},
                       {"content_summary", "**Short** summary"},
                       {"source_type", "web"},
                       {"ai_processing_state", "completed"},
                       {"body_hash", "hash-1"},
                       {"content_language", "de"}};
}

// Content without text comes only from processing: it is promised wherever processing is going to run, for
// the guest as for an account (a guest's link is processed on this device once consent is given). A link
// saved with processing declined ("none"), or one waiting while consent is withdrawn, shows no such promise
// and no empty content section.
const struct ProcessingCase {
    const char* state;
    bool promised; // while consent is given; never while it is withdrawn
} kProcessingCases[] = {
    {"pending", true},
    {"pending_reprocess", true},
    {"none", false},
};

class LinkDetailViewModelTest : public ::testing::Test {
protected:
    // A guest's page: the container has no account and no backend.
    virtual bool asGuest() const { return false; }

    void SetUp() override {
        ASSERT_TRUE(env.listening());
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
        documents = env.documentsDir();
        QDir().mkpath(documents + QStringLiteral("/media"));
        QDir().mkpath(documents + QStringLiteral("/documents"));
        platform.roots = {documents + QStringLiteral("/media"), documents + QStringLiteral("/documents")};
        if (!asGuest()) {
            personal = env.useWatchedUser(kUser);
            // The links of the tests that reach the server.
            for (const QString& id : {QStringLiteral("l1"), QStringLiteral("l2")})
                server.seedLink(serverLink(id));
            for (const char* locale : {"en", "de", "fr"}) {
                server.seedLink(serverLink(QStringLiteral("v-") + QString::fromLatin1(locale),
                                           QStringLiteral("https://www.youtube.com/watch?v=x")));
            }
            env.watchedAccount->signIn(kUser);
        }
        container = &env.container();
        runTask(container->database()->open());
        if (!asGuest()) {
            ASSERT_TRUE(syncInBackground());
            ASSERT_TRUE(localLink(QStringLiteral("l1")).has_value()) << "the server's links reached the library";
            // The translations only the server holds: a page asks for them.
            server.seedLocaleText(QStringLiteral("l1"), QStringLiteral("en"),
                                  QJsonObject{{"title", "Ein Artikel übersetzt"},
                                              {"body_hash", "hash-1"},
                                              {"source_language", "de"}});
            for (const char* locale : {"en", "de", "fr"}) {
                server.seedLocaleText(QStringLiteral("v-") + QString::fromLatin1(locale), QStringLiteral("en"),
                                      QJsonObject{{"title", "Übersetzt"},
                                                  {"body_hash", "hash-1"},
                                                  {"source_language", "pt-BR"}});
            }
        }
        userId = container->currentUser().idOrGuest();

        // Where the pages went: each "push <location>", "go <location>" and "pop"; the pages' own view
        // models are not needed here.
        qm::Router& router = container->router();
        QObject::connect(&router, &qm::Router::pageRequested, &router,
                         [this, &router](qm::Router::Mode mode, const QUrl&, const QVariantMap& properties,
                                         const QString& location) {
                             navigation << (mode == qm::Router::Mode::Push ? QStringLiteral("push ")
                                                                           : QStringLiteral("go ")) +
                                               location;
                             router.adoptViewModel(properties.value(QStringLiteral("viewModel")).value<QObject*>(),
                                                   nullptr);
                         });
        QObject::connect(&router, &qm::Router::popRequested, &router,
                         [this] { navigation << QStringLiteral("pop"); });
    }

    void TearDown() override {
        state.reset();
        // Requests still on their way (a re-processed link's check) end before the container goes.
        QTest::qWait(100);
        env.dispose();
    }

    bool syncInBackground() {
        QCoro::Task<void> run = container->syncTrigger().triggerBackgroundSync();
        const bool ended = env.until([&] { return run.isReady(); });
        if (ended)
            runTask(std::move(run));
        return ended;
    }

    // A link of this user's own, as the library stores it.
    qm::LinkEntity::Fields fieldsOf(const QString& id, const QString& processing) const {
        qm::LinkEntity::Fields f;
        f.id = id;
        f.userId = userId;
        f.workspaceId = asGuest() ? std::nullopt : std::optional<QString>(userId);
        f.url = QStringLiteral("https://www.example.org/article");
        f.title = QStringLiteral("An article");
        f.description = QStringLiteral("A description that is long enough to be read aloud by the bar.");
        f.contentSummary = QStringLiteral("**Short** summary");
        f.sourceType = QStringLiteral("web");
        f.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        f.updatedAt = f.createdAt;
        f.aiProcessingState = processing;
        f.bodyHash = QStringLiteral("hash-1");
        f.contentLanguage = QStringLiteral("de");
        return f;
    }

    // Saved the way the application saves a link; its extracted addresses go in with the link's update.
    void seed(const qm::LinkEntity::Fields& fields) {
        runTask(container->linkRepository().saveLink(qm::LinkEntity(fields)));
        if (!fields.extractedUrls.isEmpty())
            runTask(container->linkRepository().updateLink(qm::LinkEntity(fields)));
    }

    // A processed text file kept on this device, with no address.
    void seedTextDocument(const QString& id) {
        qm::LinkEntity::Fields text = fieldsOf(id, QStringLiteral("completed"));
        text.url = std::nullopt;
        text.sourceType = QStringLiteral("document_text");
        text.localMediaPath = QStringLiteral("documents/notes.txt");
        seed(text);
    }

    QString tag(const QString& name, const QStringList& links) {
        qm::TagRepository& tags = container->tagRepository();
        const QString id = runTask(tags.save(qm::TagEntity({.id = QStringLiteral("tag-") + name.trimmed(),
                                                            .userId = userId,
                                                            .name = name,
                                                            .createdAt = QDateTime::currentDateTimeUtc(),
                                                            .workspaceId = personal})));
        for (const QString& link : links)
            runTask(tags.addTagToLink(link, id));
        return id;
    }

    std::optional<qm::LinkEntity> localLink(const QString& id) {
        return runTask(container->linkRepository().getLinkById(id, container->currentUser().idOrGuest()));
    }

    // The page as its route builds it.
    std::unique_ptr<LinkDetailViewModel> open(const QString& id) {
        qm::LinkDetailDependencies deps = qm::linkDetailDependencies(*container, id);
        state = deps.state;
        deps.pollInterval = 20ms;
        if (withReader)
            withReader(deps.reader);
        else
            deps.reader.makeEngine = nullptr; // no system speech in the tests
        auto vm = std::make_unique<LinkDetailViewModel>(container->screenServices(), std::move(deps));
        EXPECT_TRUE(waitFor([&] { return vm->pageState() != PageState::Loading; }));
        return vm;
    }

    // A page that lies under the detail page, as when the user came from the list.
    void comeFromTheList(const QString& id) {
        qm::Router& router = container->router();
        // A later navigation supersedes one still resolving: each waits for the one before.
        router.go(QStringLiteral("/"));
        ASSERT_TRUE(waitFor([&] { return navigation.size() == 1; }));
        router.push(QStringLiteral("/link/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
        ASSERT_TRUE(waitFor([&] { return router.canPop() && navigation.size() == 2; }));
        navigation.clear();
    }

    int backs() const { return int(navigation.count(QStringLiteral("pop"))); }

    int consentDialogs() const {
        const QString title = qm::L10n::instance().current().aiConsentDialogTitle();
        return int(std::count_if(prompter.confirms.begin(), prompter.confirms.end(),
                                 [&](const qm::ConfirmRequest& asked) { return asked.title == title; }));
    }

    // The server's answer for a link already in the asked language.
    static FakeFault sameLanguage() {
        return FakeFault::envelope(422, QStringLiteral("same_language"),
                                   QStringLiteral("The link is already in that language"));
    }

    static QString translationRoute() { return FakeApiBackend::key("POST", "/links/{id}/translation"); }

    // Every case of the table, each on a link of its own whose ids start with `prefix`. The page is read as
    // consent is given, before the processing queue (which consent lets run) can take the link up.
    void expectContentPromisedOnlyWhereProcessingRuns(const char* prefix) {
        const QString pending = qm::L10n::instance().current().detailContentPlaceholderPending();
        for (const ProcessingCase& c : kProcessingCases) {
            SCOPED_TRACE(c.state);
            container->aiConsent().deny();
            qm::LinkEntity::Fields f =
                fieldsOf(QLatin1String(prefix) + QLatin1String(c.state), QLatin1String(c.state));
            f.description = std::nullopt;
            seed(f);
            auto vm = open(f.id);
            EXPECT_EQ(vm->contentPlaceholder(), QString()) << "consent withdrawn";
            EXPECT_FALSE(vm->showContentSection()) << "consent withdrawn";
            container->aiConsent().grant();
            EXPECT_EQ(vm->contentPlaceholder(), c.promised ? pending : QString()) << "consent given";
            EXPECT_EQ(vm->showContentSection(), c.promised) << "consent given";
        }
    }

    // Before the container, which keeps them as its screens' prompter and platform actions.
    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
    ContainerFixture env;
    FakeApiBackend& server = env.api;
    qm::AppContainer* container = nullptr;
    QString personal;
    QString userId;
    QString documents;
    QStringList navigation;
    std::shared_ptr<qm::LinkState> state;
    std::function<void(qm::ArticleReaderServices&)> withReader;
};

class LinkDetailGuestTest : public LinkDetailViewModelTest {
protected:
    bool asGuest() const override { return true; }
};

TEST_F(LinkDetailViewModelTest, AnUnfinishedLinkIsReadAgainUntilItIsFinished) {
    seed(fieldsOf(QStringLiteral("u1"), QStringLiteral("processing")));
    auto vm = open(QStringLiteral("u1"));
    EXPECT_EQ(vm->pageState(), PageState::Data);
    EXPECT_TRUE(vm->isPolling());
    int reads = 0;
    QObject::connect(&state->detail(), &qm::LinkDetailState::changed, &state->detail(), [&reads] { ++reads; });
    ASSERT_TRUE(waitFor([&] { return reads >= 2; }));

    // The processing finishes in the library: the next read shows it and the reading stops.
    runTask(container->linkRepository().updateLink(
        qm::LinkEntity(fieldsOf(QStringLiteral("u1"), QStringLiteral("completed")))));
    ASSERT_TRUE(waitFor([&] { return !vm->isPolling(); }));
    EXPECT_EQ(vm->processingState(), QStringLiteral("completed"));

    // A page that is gone reads nothing more.
    seed(fieldsOf(QStringLiteral("u2"), QStringLiteral("pending_reprocess")));
    auto other = open(QStringLiteral("u2"));
    EXPECT_TRUE(other->isPolling());
    EXPECT_EQ(other->processingState(), QStringLiteral("processing"));
    std::weak_ptr<qm::LinkState> released = state;
    state.reset();
    other.reset();
    EXPECT_TRUE(released.expired()) << "the closed page let go of the link and its timer";
}

TEST_F(LinkDetailViewModelTest, FinishedMissingAndNoneLinksAreNeverReadAgain) {
    for (const char* s : {"completed", "failed", "partial", "none"}) {
        SCOPED_TRACE(s);
        seed(fieldsOf(QString::fromLatin1(s), QString::fromLatin1(s)));
        auto vm = open(QString::fromLatin1(s));
        EXPECT_FALSE(vm->isPolling());
    }
    auto missing = open(QStringLiteral("nope"));
    EXPECT_EQ(missing->pageState(), PageState::NotFound);
    EXPECT_FALSE(missing->isPolling());
}

TEST_F(LinkDetailViewModelTest, DeleteAsksFirstThenLeavesOrSaysWhyNot) {
    comeFromTheList(QStringLiteral("l1"));
    auto vm = open(QStringLiteral("l1"));
    prompter.confirmAnswers = {false};
    runTask(vm->deleteLinkFlow());
    EXPECT_EQ(backs(), 0);
    EXPECT_TRUE(localLink(QStringLiteral("l1")).has_value()) << "nothing is deleted without confirmation";
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_TRUE(prompter.confirms.at(0).destructive);
    EXPECT_EQ(prompter.confirms.at(0).cancelLabel, QStringLiteral("Cancel"));

    prompter.confirmAnswers = {true};
    runTask(vm->deleteLinkFlow());
    EXPECT_EQ(backs(), 1);
    EXPECT_EQ(platform.haptics, 1);
    EXPECT_FALSE(localLink(QStringLiteral("l1")).has_value());
    ASSERT_TRUE(env.until([&] { return !server.link(QStringLiteral("l1")).value("deleted_at").toString().isEmpty(); }))
        << "the deletion reached the server";

    // Someone else's link cannot be deleted by this user: the page stays and says so.
    qm::LinkEntity::Fields foreign = fieldsOf(QStringLiteral("l9"), QStringLiteral("completed"));
    foreign.userId = QStringLiteral("someone-else");
    foreign.workspaceId = foreign.userId;
    seed(foreign);
    auto vm2 = open(QStringLiteral("l9"));
    prompter.confirmAnswers = {true};
    runTask(vm2->deleteLinkFlow());
    EXPECT_EQ(backs(), 1);
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Could not delete link"));
}

TEST_F(LinkDetailViewModelTest, BackLeavesThePageAndEditOpensThisLinksEditor) {
    // The router reads a location's path decoded, so an id is never routed with a slash in it.
    seed(fieldsOf(QStringLiteral("a b?c"), QStringLiteral("completed")));
    comeFromTheList(QStringLiteral("a b?c"));
    auto vm = open(QStringLiteral("a b?c"));
    vm->edit();
    // The router resolves where a push goes before it shows the page.
    ASSERT_TRUE(waitFor([&] { return !navigation.isEmpty(); }));
    // Covered by the editor, the page's back closes nothing: above all not the editor and what was typed there.
    vm->goBack();
    EXPECT_EQ(navigation, QStringList({QStringLiteral("push /link/a%20b%3Fc/edit")}));
    // Once the editor has closed, the page is shown again and its back leaves it.
    container->router().pop();
    vm->goBack();
    EXPECT_EQ(navigation, QStringList({QStringLiteral("push /link/a%20b%3Fc/edit"), QStringLiteral("pop"),
                                       QStringLiteral("pop")}));
}

TEST_F(LinkDetailViewModelTest, ReProcessNeedsConfirmationAndConsent) {
    seed(fieldsOf(QStringLiteral("r1"), QStringLiteral("failed")));
    auto vm = open(QStringLiteral("r1"));
    EXPECT_TRUE(vm->canReProcess());
    ASSERT_FALSE(container->aiConsent().isAsked());

    prompter.confirmAnswers = {false};
    runTask(vm->reProcessFlow());
    EXPECT_EQ(consentDialogs(), 0) << "no consent is asked without confirmation";

    prompter.confirmAnswers = {true, false};
    runTask(vm->reProcessFlow());
    EXPECT_EQ(consentDialogs(), 1);
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << "a refused consent ends without a message";
    EXPECT_EQ(localLink(QStringLiteral("r1"))->aiProcessingState(), QStringLiteral("failed"));

    // The user gives the consent (in the settings): re-processing goes on without asking again.
    container->aiConsent().grant();
    prompter.confirmAnswers = {true};
    runTask(vm->reProcessFlow());
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Entry queued for re-processing"));
    EXPECT_EQ(consentDialogs(), 1);
}

TEST_F(LinkDetailViewModelTest, TranslateShowsTheTranslationAndSameLanguageCorrectsTheLink) {
    auto vm = open(QStringLiteral("l1"));
    EXPECT_TRUE(vm->showTranslate());
    EXPECT_EQ(vm->languageChip(), QStringLiteral("DE"));
    runTask(vm->toggleTranslationFlow());
    EXPECT_EQ(server.callCount(translationRoute()), 1);
    EXPECT_TRUE(vm->isShowingTranslation());
    EXPECT_EQ(vm->title(), QStringLiteral("Ein Artikel übersetzt"));
    EXPECT_EQ(vm->languageChip(), QStringLiteral("EN"));
    EXPECT_EQ(vm->translatedFrom(), QStringLiteral("Translated from German")) << "the name, not the code";
    runTask(vm->toggleTranslationFlow());
    EXPECT_FALSE(vm->isShowingTranslation());

    // The server says the other link is already in the reader's language: the link is relabelled.
    server.scriptFaults(translationRoute(), {sameLanguage()});
    auto other = open(QStringLiteral("l2"));
    ASSERT_TRUE(other->showTranslate());
    runTask(other->toggleTranslationFlow());
    ASSERT_TRUE(waitFor([&] { return !other->showTranslate(); }));
    EXPECT_EQ(other->languageChip(), QStringLiteral("EN"));
    EXPECT_EQ(localLink(QStringLiteral("l2"))->contentLanguage(), QStringLiteral("en"));
    EXPECT_TRUE(prompter.snackBars.isEmpty());

    // Any other failure is reported.
    runTask(container->linkRepository().updateLink(
        localLink(QStringLiteral("l2"))->copyWith({.contentLanguage = qm::valueGetter<QString>(QStringLiteral("de"))})));
    other->retry();
    ASSERT_TRUE(waitFor([&] { return other->showTranslate(); }));
    server.scriptFaults(translationRoute(), {FakeFault::status(500)});
    runTask(other->toggleTranslationFlow());
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Could not translate this link."));
    EXPECT_FALSE(other->isShowingTranslation());
}

TEST_F(LinkDetailViewModelTest, TheHerosLabelsAndTheSourceLanguageFollowTheInterfaceLanguage) {
    seedTextDocument(QStringLiteral("t1"));
    struct Case {
        const char* locale;
        QString open, document, edit, video, text, from;
    };
    const QList<Case> cases{
        {"en", QStringLiteral("Open Link"), QStringLiteral("Open Document"), QStringLiteral("Edit"),
         QStringLiteral("YouTube"), QStringLiteral("Text"), QStringLiteral("Portuguese (Brazil)")},
        {"de", QStringLiteral("Link öffnen"), QStringLiteral("Dokument öffnen"), QStringLiteral("Bearbeiten"),
         QStringLiteral("YouTube"), QStringLiteral("Text"), QStringLiteral("Portugiesisch (Brasilien)")},
        {"fr", QStringLiteral("Ouvrir le lien"), QStringLiteral("Ouvrir le document"), QStringLiteral("Modifier"),
         QStringLiteral("YouTube"), QStringLiteral("Texte"), QStringLiteral("portugais (Brésil)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        qm::L10n::instance().setLocale(QLocale(QString::fromLatin1(c.locale)));
        // One video link per language: a translation once fetched is shown at the next open.
        auto vm = open(QStringLiteral("v-") + QString::fromLatin1(c.locale));
        EXPECT_EQ(vm->openLabel(), c.open);
        EXPECT_EQ(vm->typeLabel(), c.video);
        EXPECT_EQ(qm::L10n::instance().current().detailEdit(), c.edit);
        runTask(vm->toggleTranslationFlow());
        EXPECT_EQ(vm->translatedFrom(), qm::L10n::instance().current().detailTranslatedFrom(c.from));
        auto document = open(QStringLiteral("t1"));
        EXPECT_EQ(document->openLabel(), c.document);
        EXPECT_EQ(document->typeLabel(), c.text);
    }
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(LinkDetailViewModel::languageDisplayName(QStringLiteral("xx-nonsense"), QStringLiteral("en")),
              QStringLiteral("xx-nonsense"));
}

TEST_F(LinkDetailViewModelTest, AnOpenPageIsWordedAgainWhenTheInterfaceLanguageChanges) {
    seedTextDocument(QStringLiteral("t1"));
    auto vm = open(QStringLiteral("t1"));
    ASSERT_EQ(vm->openLabel(), QStringLiteral("Open Document"));
    QSignalSpy reread(vm.get(), &LinkDetailViewModel::changed);
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    EXPECT_GE(reread.count(), 1) << "the page is told to read its labels again";
    EXPECT_EQ(vm->openLabel(), QStringLiteral("Dokument öffnen"));
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
}

TEST_F(LinkDetailViewModelTest, APrivateLinkSaysItsContentIsNotProcessedAndHowToChangeThat) {
    qm::LinkEntity::Fields f = fieldsOf(QStringLiteral("p1"), QStringLiteral("none"));
    f.description = std::nullopt;
    f.isPrivate = true;
    seed(f);
    auto vm = open(QStringLiteral("p1"));
    EXPECT_EQ(vm->contentPlaceholder(), qm::L10n::instance().current().detailContentPlaceholderPrivate());
    EXPECT_FALSE(vm->contentPlaceholder().contains(QStringLiteral("will appear")));
}

TEST_F(LinkDetailViewModelTest, ContentIsPromisedOnlyForALinkThatProcessingWillTake) {
    expectContentPromisedOnlyWhereProcessingRuns("w-");
}

TEST_F(LinkDetailGuestTest, AGuestsLinkWaitingForProcessingIsPromisedContentAsAnAccountsIs) {
    ASSERT_TRUE(container->currentUser().isGuest());
    expectContentPromisedOnlyWhereProcessingRuns("g-");
}

TEST_F(LinkDetailGuestTest, AGuestNeverSeesTranslate) {
    ASSERT_TRUE(container->currentUser().isGuest());
    seed(fieldsOf(QStringLiteral("g1"), QStringLiteral("completed")));
    auto vm = open(QStringLiteral("g1"));
    ASSERT_EQ(vm->pageState(), PageState::Data);
    EXPECT_FALSE(vm->showTranslate());
    EXPECT_EQ(vm->languageChip(), QStringLiteral("DE"));
}

// The page is closed while the server's answer is on its way; the link's state is still held elsewhere.
TEST_F(LinkDetailViewModelTest, AClosedPageShowsNothingFromALateAnswer) {
    auto vm = open(QStringLiteral("l1"));
    server.scriptFaults(translationRoute(), {FakeFault::status(500).after(150ms)});
    vm->toggleTranslation();
    ASSERT_TRUE(state->isTranslationLoading());
    vm.reset();
    ASSERT_TRUE(env.until([&] { return server.callCount(translationRoute()) == 1 && !state->isTranslationLoading(); }));
    QTest::qWait(100);
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

// Each action is started, then the page and the link's state are released before its awaited step ends:
// nothing that belonged to them runs, nothing is shown, and the page goes nowhere.
TEST_F(LinkDetailViewModelTest, AnAnswerAfterTheLinkStateWasReleasedTouchesNothingOfIt) {
    struct Case {
        const char* name;
        std::function<void()> script;
        std::function<void(LinkDetailViewModel&)> start;
        std::function<bool()> answered;
    };
    const auto translate = [](LinkDetailViewModel& vm) { vm.toggleTranslation(); };
    int translationsBefore = 0;
    const auto translationAnswered = [&] { return server.callCount(translationRoute()) > translationsBefore; };
    // The translation that is kept in the library comes last: the others would otherwise never ask the server.
    const QList<Case> cases{
        {"same language",
         [this] {
             server.scriptFaults(translationRoute(), {sameLanguage().after(150ms)});
         },
         translate, translationAnswered},
        {"failed", [this] { server.scriptFaults(translationRoute(), {FakeFault::status(500).after(150ms)}); },
         translate, translationAnswered},
        {"translated", [this] { server.scriptFaults(translationRoute(), {FakeFault::delayed(150ms)}); }, translate,
         translationAnswered},
        {"re-process", [this] { prompter.confirmAnswers = {true}; }, [](LinkDetailViewModel& vm) { vm.reProcess(); },
         [] { return true; }},
        {"open a picture", [] {}, [](LinkDetailViewModel& vm) { vm.open(); }, [] { return true; }},
        {"delete", [this] { prompter.confirmAnswers = {true}; }, [](LinkDetailViewModel& vm) { vm.deleteLink(); },
         [this] { return !localLink(QStringLiteral("l1")).has_value(); }},
    };
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(documents + QStringLiteral("/media/good.png")));
    qm::LinkEntity::Fields picture = fieldsOf(QStringLiteral("img"), QStringLiteral("completed"));
    picture.url = std::nullopt;
    picture.sourceType = QStringLiteral("image");
    picture.localMediaPath = QStringLiteral("media/good.png");
    seed(picture);
    // Consent was given before: re-processing asks nothing more than its confirmation.
    container->aiConsent().grant();
    comeFromTheList(QStringLiteral("l1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        translationsBefore = server.callCount(translationRoute());
        c.script();
        auto vm = open(QString::fromLatin1(c.name) == u"open a picture" ? QStringLiteral("img") : QStringLiteral("l1"));
        const int launched = int(platform.launched.size());
        c.start(*vm);
        vm.reset();
        state.reset();
        ASSERT_EQ(container->linkStates().liveCount(), 0) << "nothing holds the link's state any more";
        ASSERT_TRUE(env.until(c.answered));
        // Long enough for the late answer and whatever would follow it.
        QTest::qWait(300);
        EXPECT_TRUE(prompter.snackBars.isEmpty());
        EXPECT_EQ(backs(), 0);
        // A picture is resolved without waiting, so it may open before the page closes, but once at most.
        EXPECT_LE(platform.launched.size(), launched + 1);
    }
    EXPECT_FALSE(localLink(QStringLiteral("l1")).has_value());
}

TEST_F(LinkDetailViewModelTest, TheMenuCopiesTheAddressAndOffersReProcessOnlyToWriters) {
    seed(fieldsOf(QStringLiteral("m1"), QStringLiteral("completed")));
    auto vm = open(QStringLiteral("m1"));
    EXPECT_TRUE(vm->hasMenu());
    vm->showMoreMenu(10, 10);
    ASSERT_EQ(prompter.menus.size(), 1);
    ASSERT_EQ(prompter.menus.at(0).size(), 2);
    EXPECT_EQ(prompter.menus.at(0).at(0).label, QStringLiteral("Copy link address"));
    prompter.menus.at(0).at(0).action();
    EXPECT_EQ(platform.clipboard, QStringLiteral("https://www.example.org/article"));

    qm::LinkEntity::Fields bare = fieldsOf(QStringLiteral("m2"), QStringLiteral("pending"));
    bare.url = std::nullopt;
    seed(bare);
    auto none = open(QStringLiteral("m2"));
    EXPECT_FALSE(none->hasMenu());
}

TEST_F(LinkDetailViewModelTest, TheSectionsShowWhatTheLinkHolds) {
    qm::LinkEntity::Fields f = fieldsOf(QStringLiteral("s1"), QStringLiteral("failed"));
    f.description = std::nullopt;
    f.aiProcessingError = QStringLiteral("noretry:http:404 Not Found");
    f.extractedUrls = {qm::ExtractedUrlEntity({.url = QStringLiteral("tel:+4912345")}),
                       qm::ExtractedUrlEntity({.url = QStringLiteral("https://www.host.example/x")})};
    seed(f);
    // "three" is on three links, "zero" on this one only; the health check's marker is on seven.
    for (int i = 0; i < 6; ++i)
        seed(fieldsOf(QStringLiteral("s-other-%1").arg(i), QStringLiteral("completed")));
    tag(QStringLiteral("zero"), {QStringLiteral("s1")});
    tag(QStringLiteral("three"), {QStringLiteral("s1"), QStringLiteral("s-other-0"), QStringLiteral("s-other-1")});
    QStringList marked{QStringLiteral("s1")};
    for (int i = 0; i < 6; ++i)
        marked << QStringLiteral("s-other-%1").arg(i);
    tag(QStringLiteral("Invalid-Link "), marked);
    auto vm = open(QStringLiteral("s1"));
    const QVariantList tags = vm->tags();
    // The health check's own marker is no tag of the user's: it never shows among the tags.
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("three (3)"));
    EXPECT_EQ(tags.at(1).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("zero (1)"));
    EXPECT_TRUE(tags.at(0).toMap().value(QStringLiteral("highlighted")).toBool());
    EXPECT_FALSE(tags.at(1).toMap().value(QStringLiteral("highlighted")).toBool());
    EXPECT_TRUE(vm->titleIsInvalid());
    EXPECT_EQ(vm->contentPlaceholder(),
              QStringLiteral("Processing failed. Open the menu and use re-process, or save the link again while "
                             "online.\n\nDetails: 404 Not Found"));
    const QVariantList extracted = vm->extractedUrls();
    ASSERT_EQ(extracted.size(), 2);
    EXPECT_EQ(extracted.at(0).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("tel:+4912345"));
    EXPECT_EQ(extracted.at(1).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("host.example"));
    vm->openExtractedUrl(0);
    EXPECT_EQ(platform.clipboard, QStringLiteral("tel:+4912345"));
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Copied to clipboard"));
    EXPECT_TRUE(platform.launched.isEmpty());
    vm->openContentLink(QStringLiteral("javascript:alert(1)"));
    vm->openContentLink(QStringLiteral("file:///etc/passwd"));
    EXPECT_TRUE(platform.launched.isEmpty());
    vm->openExtractedUrl(1);
    EXPECT_EQ(platform.launched.size(), 1);
    // A launch the system refuses (no browser) is told, for a link in the text as for an extracted one.
    platform.launchSucceeds = false;
    const qsizetype told = prompter.snackBarTexts().size();
    vm->openContentLink(QStringLiteral("https://example.org/in-the-text"));
    vm->openExtractedUrl(1);
    EXPECT_EQ(prompter.snackBarTexts().mid(told), QStringList(2, QStringLiteral("Could not open link")));

    EXPECT_EQ(LinkDetailViewModel::formatFileSize(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(LinkDetailViewModel::formatFileSize(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(LinkDetailViewModel::formatFileSize(1048576), QStringLiteral("1.0 MB"));
    EXPECT_EQ(LinkDetailViewModel::formatFileSize(1572864), QStringLiteral("1.5 MB"));
}

TEST_F(LinkDetailViewModelTest, OnlyDecodableFilesInsideTheOwnFoldersAreOpened) {
    const QString media = documents + QStringLiteral("/media");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(media + QStringLiteral("/good.png")));
    QFile empty(media + QStringLiteral("/empty.png"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile junk(media + QStringLiteral("/junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image at all");
    junk.close();
    const QString outside = tempRoot() + QStringLiteral("/outside.png");
    ASSERT_TRUE(image.save(outside));

    struct Case {
        const char* name;
        QString stored;
        bool opens;
    };
    const QList<Case> cases{
        {"inside", QStringLiteral("media/good.png"), true},
        {"outside the folders", outside, false},
        {"dot-dot", QStringLiteral("media/../../outside.png"), false},
        {"missing", QStringLiteral("media/none.png"), false},
        {"empty", QStringLiteral("media/empty.png"), false},
        {"undecodable", QStringLiteral("media/junk.png"), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qm::LinkEntity::Fields f = fieldsOf(QStringLiteral("img%1").arg(++n), QStringLiteral("completed"));
        f.url = std::nullopt;
        f.sourceType = QStringLiteral("image");
        f.localMediaPath = c.stored;
        seed(f);
        auto vm = open(f.id);
        EXPECT_EQ(vm->mode(), LinkDetailViewModel::Mode::Image);
        const int launched = int(platform.launched.size());
        const int snacks = int(prompter.snackBars.size());
        runTask(vm->openFlow());
        EXPECT_EQ(platform.launched.size() > launched, c.opens);
        EXPECT_EQ(prompter.snackBars.size() > snacks, !c.opens);
        if (!c.opens) {
            EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Could not open image"));
        }
        ASSERT_TRUE(waitFor([&] { return c.opens == !vm->imageSource().isEmpty() || !c.opens; }));
        if (!c.opens) {
            EXPECT_TRUE(vm->imageSource().isEmpty()) << "no preview for a refused file";
        }
    }
}

// The file row and the source line under the title name the file as the user knows it, never by the
// folder and the name it is stored under.
TEST_F(LinkDetailViewModelTest, TheFileRowNamesTheFileAsTheUserKnowsIt) {
    struct Case {
        const char* name;
        QString sourceType;
        QString stored;
        std::optional<QString> original;
        QString shown;
    };
    const QList<Case> cases{
        {"its own name", QStringLiteral("document_pdf"), QStringLiteral("documents/00091ab5-6c1e-4b53-9a27-0e6f5d3c2b11.pdf"),
         QStringLiteral("Lease contract.pdf"), QStringLiteral("Lease contract.pdf")},
        {"a generated name only", QStringLiteral("document_pdf"), QStringLiteral("documents/00091ab5-6c1e-4b53-9a27-0e6f5d3c2b11.pdf"),
         std::nullopt, QStringLiteral("Flat papers.pdf")},
        {"a picture by its stored name", QStringLiteral("image"), QStringLiteral("media/shot-hills.png"), std::nullopt,
         QStringLiteral("shot-hills.png")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qm::LinkEntity::Fields f = fieldsOf(QStringLiteral("named-%1").arg(++n), QStringLiteral("completed"));
        f.url = std::nullopt;
        f.title = QStringLiteral("Flat papers");
        f.sourceType = c.sourceType;
        f.localMediaPath = c.stored;
        f.originalFileName = c.original;
        seed(f);
        auto vm = open(f.id);
        if (vm->mode() == LinkDetailViewModel::Mode::Document) {
            ASSERT_TRUE(vm->showFileRow());
            EXPECT_EQ(vm->fileName(), c.shown);
        }
        EXPECT_EQ(vm->sourceLine(), c.shown);
    }
}

TEST_F(LinkDetailViewModelTest, AMissingDocumentHasNoSizeAndSaysFileNotFound) {
    qm::LinkEntity::Fields f = fieldsOf(QStringLiteral("d1"), QStringLiteral("completed"));
    f.url = std::nullopt;
    f.sourceType = QStringLiteral("document_pdf");
    f.localMediaPath = QStringLiteral("documents/gone.pdf");
    f.description = std::nullopt;
    f.isPrivate = true;
    seed(f);
    auto vm = open(QStringLiteral("d1"));
    EXPECT_EQ(vm->mode(), LinkDetailViewModel::Mode::Document);
    EXPECT_TRUE(vm->showFileRow());
    EXPECT_EQ(vm->fileName(), QStringLiteral("gone.pdf"));
    EXPECT_TRUE(vm->fileInfo().isEmpty());
    EXPECT_FALSE(vm->showContentSection()) << "a document without description has no content section";
    runTask(vm->openFlow());
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("File not found"));

    QFile pdf(documents + QStringLiteral("/documents/here.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(QByteArray(1572864, 'p'));
    pdf.close();
    f.id = QStringLiteral("d2");
    f.localMediaPath = QStringLiteral("documents/here.pdf");
    seed(f);
    auto found = open(QStringLiteral("d2"));
    ASSERT_TRUE(waitFor([&] { return !found->fileInfo().isEmpty(); }));
    EXPECT_EQ(found->fileInfo(), QStringLiteral("PDF · 1.5 MB"));
    runTask(found->openFlow());
    EXPECT_EQ(platform.launched.size(), 1);
}

// The document is there and only a program to open it is missing (the system opener takes nothing): the
// message says so, not that the file is gone, and offers the folder that holds it; where nothing can show the
// folder either, it says where the file is.
TEST_F(LinkDetailViewModelTest, ADocumentNoProgramOpensIsToldAsSuchWithItsFolderOnOffer) {
    const QString stored = documents + QStringLiteral("/documents/lease.pdf");
    QFile pdf(stored);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(QByteArray(2048, 'p'));
    pdf.close();
    qm::LinkEntity::Fields f = fieldsOf(QStringLiteral("d-no-viewer"), QStringLiteral("completed"));
    f.url = std::nullopt;
    f.sourceType = QStringLiteral("document_pdf");
    f.localMediaPath = QStringLiteral("documents/lease.pdf");
    seed(f);
    auto vm = open(f.id);
    ASSERT_EQ(vm->mode(), LinkDetailViewModel::Mode::Document);

    platform.launchSucceeds = false;
    runTask(vm->openFlow());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    const qm::SnackBarMessage told = prompter.snackBars.last();
    EXPECT_EQ(told.text, QStringLiteral("No program on this computer can open this kind of file."));
    EXPECT_NE(told.text, QStringLiteral("File not found"));
    EXPECT_EQ(told.actionLabel, QStringLiteral("Show in folder"));
    ASSERT_TRUE(told.action);
    ASSERT_EQ(platform.launched.size(), 1) << "the opener was asked first";
    EXPECT_EQ(platform.launched.last(), QUrl::fromLocalFile(QFileInfo(stored).canonicalFilePath()));

    // The offer shows the folder, also after the page has gone.
    vm.reset();
    platform.launchSucceeds = true;
    told.action();
    ASSERT_EQ(platform.launched.size(), 2);
    EXPECT_EQ(platform.launched.last(), QUrl::fromLocalFile(QFileInfo(documents + QStringLiteral("/documents")).canonicalFilePath()));
    EXPECT_EQ(prompter.snackBars.size(), 1);

    // Nothing shows folders either: the message says where the file lies.
    platform.launchSucceeds = false;
    told.action();
    ASSERT_EQ(prompter.snackBars.size(), 2);
    EXPECT_EQ(prompter.snackBars.last().text,
              QStringLiteral("The folder could not be opened. The file is here: ") +
                  QFileInfo(stored).canonicalFilePath());
}

TEST_F(LinkDetailViewModelTest, EndReadMarksTheLinkReadButAFailedReadingDoesNot) {
    auto silent = open(QStringLiteral("l1"));
    EXPECT_FALSE(silent->canReadAloud()) << "no reading without a speech engine";
    silent.reset();

    MemoryPreferences prefs;
    FakeEngine* engine = nullptr;
    withReader = [&](qm::ArticleReaderServices& reader) {
        reader.preferences = &prefs;
        reader.isGuest = [] { return true; };
        reader.makeEngine = [&engine] {
            auto made = std::make_unique<FakeEngine>();
            engine = made.get();
            return made;
        };
        reader.makePlayer = [] { return std::make_unique<FakePlayer>(); };
    };
    auto vm = open(QStringLiteral("l1"));
    ASSERT_TRUE(vm->canReadAloud());
    vm->showReader();
    ASSERT_TRUE(vm->reader());
    ASSERT_TRUE(waitFor([&] { return engine && !engine->spoken.isEmpty(); }));
    vm->reader()->closeNotice();
    EXPECT_EQ(vm->reader(), nullptr);
    EXPECT_FALSE(state->isRead());

    vm->showReader();
    ASSERT_TRUE(vm->reader());
    vm->reader()->endRead();
    EXPECT_EQ(vm->reader(), nullptr);
    ASSERT_TRUE(waitFor([&] { return state->isRead(); }));
    EXPECT_TRUE(localLink(QStringLiteral("l1"))->isRead()) << "the library keeps it read";
}

} // namespace
} // namespace qmtest
