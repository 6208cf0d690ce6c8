// The detail page's view model: the re-read of an unfinished link, the actions with their dialogs, consent
// and snack bars, the guard after every await, what the sections show, and which files may be opened.
#include "fake_speech.h"
#include "scripted_link_repository.h"

#include "core/errors/quillmere_api_exception.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/api_call_log_repository.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/navigator.h"
#include "presentation/state/current_user.h"
#include "presentation/state/detail_translation.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_state_family.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "presentation/view_models/link_detail/media_file_check.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using qm::LinkDetailViewModel;
using PageState = LinkDetailViewModel::PageState;

const QString kUser = QStringLiteral("user-u");

class NoCallLog final : public qm::ApiCallLogRepository {
public:
    QCoro::Task<QList<qm::ApiCallLogEntity>> getLogsByLinkId(QString) override { co_return {}; }
};

// Where the page went: each "pop" and "push <location>".
class RecordingNavigator final : public qm::Navigator {
public:
    QStringList calls;

    bool canPop() const override { return true; }
    void pop() override { calls << QStringLiteral("pop"); }
    void go(const QString& location) override { calls << QStringLiteral("go ") + location; }
    void push(const QString& location, const QVariant&) override { calls << QStringLiteral("push ") + location; }
    int backs() const { return int(calls.count(QStringLiteral("pop"))); }
};

qm::LinkEntity::Fields fieldsOf(const QString& id, const QString& state) {
    qm::LinkEntity::Fields f;
    f.id = id;
    f.userId = kUser;
    f.workspaceId = kUser;
    f.url = QStringLiteral("https://www.example.org/article");
    f.title = QStringLiteral("An article");
    f.description = QStringLiteral("A description that is long enough to be read aloud by the bar.");
    f.contentSummary = QStringLiteral("**Short** summary");
    f.sourceType = QStringLiteral("web");
    f.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    f.updatedAt = f.createdAt;
    f.aiProcessingState = state;
    f.bodyHash = QStringLiteral("hash-1");
    f.contentLanguage = QStringLiteral("de");
    return f;
}

class LinkDetailViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        user.setId(kUser);
        documents = tempRoot() + QStringLiteral("/docs");
        QDir().mkpath(documents + QStringLiteral("/media"));
        QDir().mkpath(documents + QStringLiteral("/documents"));
        platform.roots = {documents + QStringLiteral("/media"), documents + QStringLiteral("/documents")};
    }

    void seed(const qm::LinkEntity::Fields& fields) { repo.local.seed(qm::LinkEntity(fields)); }

    std::unique_ptr<LinkDetailViewModel> open(const QString& id) {
        state = std::make_shared<qm::LinkState>(
            id, qm::LinkState::Services{repo, callLog, user, clock, {}, {}});
        qm::LinkDetailDependencies deps;
        deps.state = state;
        deps.user = &user;
        deps.openLink = &openLink;
        deps.ensureAiConsent = [this]() -> QCoro::Task<bool> {
            ++consentAsks;
            co_return consent;
        };
        deps.navigator = navigator;
        deps.documentsDir = [this] { return documents; };
        deps.contentLocale = [] { return QStringLiteral("en"); };
        deps.pollInterval = std::chrono::milliseconds(20);
        if (withReader)
            withReader(deps.reader);
        auto vm = std::make_unique<LinkDetailViewModel>(prompter, platform, std::move(deps));
        EXPECT_TRUE(waitFor([&] { return vm->pageState() != PageState::Loading; }));
        return vm;
    }

    int reads() const { return int(repo.local.calls.count(QStringLiteral("getLinkById"))); }

    ScriptedLinkRepository repo;
    NoCallLog callLog;
    qm::CurrentUser user;
    FakeClock clock;
    qm::OpenLinkOriginalUrlNotifier openLink;
    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
    std::shared_ptr<qm::LinkState> state;
    QString documents;
    bool consent = true;
    int consentAsks = 0;
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
    std::function<void(qm::ArticleReaderServices&)> withReader;
};

TEST_F(LinkDetailViewModelTest, AnUnfinishedLinkIsReadAgainUntilItIsFinished) {
    seed(fieldsOf(QStringLiteral("l1"), QStringLiteral("processing")));
    auto vm = open(QStringLiteral("l1"));
    EXPECT_EQ(vm->pageState(), PageState::Data);
    EXPECT_TRUE(vm->isPolling());
    const int before = reads();
    ASSERT_TRUE(waitFor([&] { return reads() >= before + 2; }));

    runTask(repo.local.updateLink(qm::LinkEntity(fieldsOf(QStringLiteral("l1"), QStringLiteral("completed")))));
    ASSERT_TRUE(waitFor([&] { return !vm->isPolling(); }));
    EXPECT_EQ(vm->processingState(), QStringLiteral("completed"));

    // A page that is gone reads nothing more.
    seed(fieldsOf(QStringLiteral("l2"), QStringLiteral("pending_reprocess")));
    auto other = open(QStringLiteral("l2"));
    EXPECT_TRUE(other->isPolling());
    EXPECT_EQ(other->processingState(), QStringLiteral("processing"));
    other.reset();
    EXPECT_EQ(state.use_count(), 1) << "the closed page let go of the link and its timer";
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
    seed(fieldsOf(QStringLiteral("l1"), QStringLiteral("completed")));
    auto vm = open(QStringLiteral("l1"));
    prompter.confirmAnswers = {false};
    runTask(vm->deleteLinkFlow());
    EXPECT_EQ(navigator->backs(), 0);
    EXPECT_FALSE(repo.local.calls.contains(QStringLiteral("deleteLink")));
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_TRUE(prompter.confirms.at(0).destructive);
    EXPECT_EQ(prompter.confirms.at(0).cancelLabel, QStringLiteral("Cancel"));

    prompter.confirmAnswers = {true};
    runTask(vm->deleteLinkFlow());
    EXPECT_EQ(navigator->backs(), 1);
    EXPECT_EQ(platform.haptics, 1);

    // Someone else's link cannot be deleted by this user: the page stays and says so.
    qm::LinkEntity::Fields foreign = fieldsOf(QStringLiteral("l9"), QStringLiteral("completed"));
    foreign.userId = QStringLiteral("someone-else");
    seed(foreign);
    auto vm2 = open(QStringLiteral("l9"));
    prompter.confirmAnswers = {true};
    runTask(vm2->deleteLinkFlow());
    EXPECT_EQ(navigator->backs(), 1);
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Could not delete link"));
}

TEST_F(LinkDetailViewModelTest, BackLeavesThePageAndEditOpensThisLinksEditor) {
    seed(fieldsOf(QStringLiteral("a/b c"), QStringLiteral("completed")));
    auto vm = open(QStringLiteral("a/b c"));
    vm->edit();
    vm->goBack();
    EXPECT_EQ(navigator->calls, QStringList({QStringLiteral("push /link/a%2Fb%20c/edit"), QStringLiteral("pop")}));
}

TEST_F(LinkDetailViewModelTest, ReProcessNeedsConfirmationAndConsent) {
    seed(fieldsOf(QStringLiteral("l1"), QStringLiteral("failed")));
    auto vm = open(QStringLiteral("l1"));
    EXPECT_TRUE(vm->canReProcess());
    consent = false;
    prompter.confirmAnswers = {true};
    runTask(vm->reProcessFlow());
    EXPECT_EQ(consentAsks, 1);
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << "a refused consent ends without a message";

    consent = true;
    prompter.confirmAnswers = {true};
    runTask(vm->reProcessFlow());
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Entry queued for re-processing"));

    prompter.confirmAnswers = {false};
    runTask(vm->reProcessFlow());
    EXPECT_EQ(consentAsks, 2) << "no consent is asked without confirmation";
}

TEST_F(LinkDetailViewModelTest, TranslateShowsTheTranslationAndSameLanguageCorrectsTheLink) {
    seed(fieldsOf(QStringLiteral("l1"), QStringLiteral("completed")));
    auto vm = open(QStringLiteral("l1"));
    EXPECT_TRUE(vm->showTranslate());
    EXPECT_EQ(vm->languageChip(), QStringLiteral("DE"));
    repo.translationAnswer = {{QStringLiteral("title"), QStringLiteral("Ein Artikel übersetzt")},
                              {QStringLiteral("body_hash"), QStringLiteral("hash-1")},
                              {QStringLiteral("source_language"), QStringLiteral("de")}};
    runTask(vm->toggleTranslationFlow());
    EXPECT_TRUE(vm->isShowingTranslation());
    EXPECT_EQ(vm->title(), QStringLiteral("Ein Artikel übersetzt"));
    EXPECT_EQ(vm->languageChip(), QStringLiteral("EN"));
    EXPECT_EQ(vm->translatedFrom(), QStringLiteral("Translated from German")) << "the name, not the code";
    runTask(vm->toggleTranslationFlow());
    EXPECT_FALSE(vm->isShowingTranslation());

    repo.translationError = std::make_exception_ptr(qm::QuillmereApiException(
        QStringLiteral("same"), {.statusCode = 400, .code = QStringLiteral("same_language")}));
    runTask(vm->toggleTranslationFlow());
    ASSERT_TRUE(waitFor([&] { return !vm->showTranslate(); }));
    EXPECT_EQ(vm->languageChip(), QStringLiteral("EN"));
    EXPECT_TRUE(prompter.snackBars.isEmpty());

    // Any other failure is reported.
    runTask(repo.local.updateLink(qm::LinkEntity(fieldsOf(QStringLiteral("l1"), QStringLiteral("completed")))));
    vm->retry();
    ASSERT_TRUE(waitFor([&] { return vm->showTranslate(); }));
    repo.translationError = std::make_exception_ptr(qm::QuillmereApiException(QStringLiteral("down")));
    runTask(vm->toggleTranslationFlow());
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Could not translate this link."));
}

TEST_F(LinkDetailViewModelTest, TheHerosLabelsAndTheSourceLanguageFollowTheInterfaceLanguage) {
    qm::LinkEntity::Fields video = fieldsOf(QStringLiteral("v1"), QStringLiteral("completed"));
    video.url = QStringLiteral("https://www.youtube.com/watch?v=x");
    seed(video);
    qm::LinkEntity::Fields text = fieldsOf(QStringLiteral("t1"), QStringLiteral("completed"));
    text.url = std::nullopt;
    text.sourceType = QStringLiteral("document_text");
    text.localMediaPath = QStringLiteral("documents/notes.txt");
    seed(text);
    repo.translationAnswer = {{QStringLiteral("title"), QStringLiteral("Übersetzt")},
                              {QStringLiteral("source_language"), QStringLiteral("pt-BR")}};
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
        auto vm = open(QStringLiteral("v1"));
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

TEST_F(LinkDetailViewModelTest, APrivateLinkSaysItsContentIsNotProcessedAndHowToChangeThat) {
    qm::LinkEntity::Fields f = fieldsOf(QStringLiteral("p1"), QStringLiteral("none"));
    f.description = std::nullopt;
    f.isPrivate = true;
    seed(f);
    auto vm = open(QStringLiteral("p1"));
    EXPECT_EQ(vm->contentPlaceholder(), qm::L10n::instance().current().detailContentPlaceholderPrivate());
    EXPECT_FALSE(vm->contentPlaceholder().contains(QStringLiteral("will appear")));
    // A link that is not private and waits keeps the waiting text.
    f.id = QStringLiteral("p2");
    f.isPrivate = false;
    seed(f);
    EXPECT_TRUE(open(QStringLiteral("p2"))->contentPlaceholder().startsWith(QStringLiteral("Content will appear")));
}

TEST_F(LinkDetailViewModelTest, AGuestNeverSeesTranslate) {
    user.setId(std::nullopt);
    qm::LinkEntity::Fields f = fieldsOf(QStringLiteral("g1"), QStringLiteral("completed"));
    f.userId = user.idOrGuest();
    seed(f);
    auto vm = open(QStringLiteral("g1"));
    EXPECT_FALSE(vm->showTranslate());
    EXPECT_EQ(vm->languageChip(), QStringLiteral("DE"));
}

TEST_F(LinkDetailViewModelTest, AClosedPageShowsNothingFromALateAnswer) {
    seed(fieldsOf(QStringLiteral("l1"), QStringLiteral("completed")));
    auto vm = open(QStringLiteral("l1"));
    repo.holdTranslation = true;
    repo.translationError = std::make_exception_ptr(qm::QuillmereApiException(QStringLiteral("down")));
    vm->toggleTranslation();
    vm.reset();
    repo.release();
    ASSERT_TRUE(waitFor([&] { return !state->isTranslationLoading(); }));
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

// The page and the link's state are both gone when the server answers: nothing that belonged to them runs.
TEST_F(LinkDetailViewModelTest, AnAnswerAfterTheLinkStateWasReleasedTouchesNothingOfIt) {
    struct Case {
        const char* name;
        std::exception_ptr error;
    };
    const QList<Case> cases{
        {"translated", nullptr},
        {"same language", std::make_exception_ptr(qm::QuillmereApiException(
                              QStringLiteral("same"), {.statusCode = 400, .code = QStringLiteral("same_language")}))},
        {"failed", std::make_exception_ptr(qm::QuillmereApiException(QStringLiteral("down")))},
    };
    seed(fieldsOf(QStringLiteral("l1"), QStringLiteral("completed")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = open(QStringLiteral("l1"));
        const int requests = repo.translationRequests;
        repo.holdTranslation = true;
        repo.translationAnswer = {{QStringLiteral("title"), QStringLiteral("Übersetzt")}};
        repo.translationError = c.error;
        vm->toggleTranslation();
        ASSERT_EQ(repo.translationRequests, requests + 1);
        vm.reset();
        state.reset();
        repo.release();
        QTest::qWait(50);
        EXPECT_TRUE(prompter.snackBars.isEmpty());
    }
}

TEST_F(LinkDetailViewModelTest, TheMenuCopiesTheAddressAndOffersReProcessOnlyToWriters) {
    seed(fieldsOf(QStringLiteral("l1"), QStringLiteral("completed")));
    auto vm = open(QStringLiteral("l1"));
    EXPECT_TRUE(vm->hasMenu());
    vm->showMoreMenu(10, 10);
    ASSERT_EQ(prompter.menus.size(), 1);
    ASSERT_EQ(prompter.menus.at(0).size(), 2);
    EXPECT_EQ(prompter.menus.at(0).at(0).label, QStringLiteral("Copy link address"));
    prompter.menus.at(0).at(0).action();
    EXPECT_EQ(platform.clipboard, QStringLiteral("https://www.example.org/article"));

    qm::LinkEntity::Fields bare = fieldsOf(QStringLiteral("l2"), QStringLiteral("pending"));
    bare.url = std::nullopt;
    seed(bare);
    auto none = open(QStringLiteral("l2"));
    EXPECT_FALSE(none->hasMenu());
}

TEST_F(LinkDetailViewModelTest, TheSectionsShowWhatTheLinkHolds) {
    qm::LinkEntity::Fields f = fieldsOf(QStringLiteral("l1"), QStringLiteral("failed"));
    f.description = std::nullopt;
    f.aiProcessingError = QStringLiteral("noretry:http:404 Not Found");
    f.tags = {qm::TagEntity({.id = QStringLiteral("a"), .name = QStringLiteral("three"), .linkCount = 3}),
              qm::TagEntity({.id = QStringLiteral("b"), .name = QStringLiteral("zero"), .linkCount = 0}),
              qm::TagEntity({.id = QStringLiteral("c"), .name = QStringLiteral("Invalid-Link "), .linkCount = 7})};
    f.extractedUrls = {qm::ExtractedUrlEntity({.url = QStringLiteral("tel:+4912345")}),
                       qm::ExtractedUrlEntity({.url = QStringLiteral("https://www.host.example/x")})};
    seed(f);
    auto vm = open(QStringLiteral("l1"));
    const QVariantList tags = vm->tags();
    // The health check's own marker is no tag of the user's: it never shows among the tags.
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("three (3)"));
    EXPECT_EQ(tags.at(1).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("zero"));
    EXPECT_TRUE(vm->titleIsInvalid());
    EXPECT_EQ(vm->contentPlaceholder(),
              QStringLiteral("Processing failed. Open the menu and use re-process, or save the link again while "
                             "online.\n\nDetails: 404 Not Found"));
    const QVariantList extracted = vm->extractedUrls();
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

TEST_F(LinkDetailViewModelTest, EndReadMarksTheLinkReadButAFailedReadingDoesNot) {
    seed(fieldsOf(QStringLiteral("l1"), QStringLiteral("completed")));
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
}

} // namespace
} // namespace qmtest
