// The export and import screen as the application opens it, over the container's controller, the local
// database and the fake backend; the file dialogs and the prompts are scripted, or (the dialogs' own tests at the
// end) the application's in a window.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/router.h"
#include "core/services/secure_storage_service.h"
#include "core/utils/app_paths.h"
#include "data/export/links_export_codec.h"
#include "data/export/links_export_file_io.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/links_export_document.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/file_chooser.h"
#include "presentation/base/snack_bar_queue.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/links_export_import_controller.h"
#include "presentation/view_models/settings/links_export_import_view_model.h"
#include "support/container_fixture.h"
#include "support/fake_clock.h"
#include "support/language_switch.h"
#include "support/prompt_window.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;

namespace {

const QString kUser = QStringLiteral("user-1");

LinkEntity link(const QString& id, const QString& url) {
    LinkEntity::Fields f;
    f.id = id;
    f.userId = kGuestUserId;
    f.url = url;
    f.title = QStringLiteral("Title ") + id;
    f.sourceType = QStringLiteral("manual");
    f.aiProcessingState = QStringLiteral("completed");
    f.createdAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    f.updatedAt = f.createdAt;
    return LinkEntity(f);
}

class LinksExportImportViewModelTest : public ::testing::Test {
protected:
    // False where the application's own prompter and file dialogs answer.
    virtual bool scriptedDialogs() const { return true; }

    void SetUp() override {
        ASSERT_TRUE(env.listening());
        if (scriptedDialogs()) {
            env.overrides.prompter = &prompter;
            env.overrides.platformActions = &platform;
        }
        const QString token = env.api.addUserWithToken(kUser);
        env.storage->setValues({{SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                                {SecureStorageKeys::personalWorkspaceId(kUser), env.api.personalWorkspaceId(kUser)}});
        env.useWatchedAccount(token);
        container = &env.container();
        qmtest::runTask(container->database()->open());
        QCoreApplication::processEvents();
        // Where the controller leaves an export until the save dialog answers.
        tempDir = AppPaths::temporaryDir();
        viewModel = open();
    }

    void TearDown() override {
        viewModel.reset();
        env.dispose();
    }

    // The screen's view model as the router hands it to the page.
    std::unique_ptr<LinksExportImportViewModel> open() {
        QObject* shown = nullptr;
        Router& router = container->router();
        const QMetaObject::Connection connection = QObject::connect(
            &router, &Router::pageRequested,
            [&](Router::Mode, const QUrl&, const QVariantMap& properties, const QString&) {
                shown = properties.value(QStringLiteral("viewModel")).value<QObject*>();
            });
        router.push(QStringLiteral("/account/export-import"));
        EXPECT_TRUE(qmtest::waitFor([&] { return shown != nullptr; }));
        QObject::disconnect(connection);
        std::unique_ptr<QObject> made(shown);
        auto* screen = qobject_cast<LinksExportImportViewModel*>(made.get());
        EXPECT_NE(screen, nullptr);
        if (screen)
            (void)made.release();
        return std::unique_ptr<LinksExportImportViewModel>(screen);
    }

    LinksExportImportController& controller() { return container->linksExportImport(); }

    // The live links of the device's database.
    int storedLinks() {
        const SqlResult rows = qmtest::runTask(container->database()->appDatabase()->select(
            QStringLiteral("SELECT id FROM links WHERE is_deleted = 0"), {}));
        return int(rows.rowCount());
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = qmtest::tempRoot() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString exportFile(int count) {
        LinksExportDocument::Fields f;
        f.schemaVersion = QStringLiteral("1.0");
        f.exportedAt = clock.now();
        f.applicationVersion = QStringLiteral("1.0.1");
        for (int i = 0; i < count; ++i)
            f.links.append(LinksExportLinkRecord({.url = QStringLiteral("https://in.example/%1").arg(i),
                                                  .title = QStringLiteral("In %1").arg(i),
                                                  .createdAt = clock.now(),
                                                  .updatedAt = clock.now()}));
        return writeFile(QStringLiteral("in.json"), LinksExportCodec::encodeJson(LinksExportDocument(f)));
    }

    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qmtest::ContainerFixture env;
    qmtest::FakeClock& clock = env.clock;
    AppContainer* container = nullptr;
    LinksExportFileIoNative files;
    QString tempDir;
    std::unique_ptr<LinksExportImportViewModel> viewModel;
};

} // namespace

TEST_F(LinksExportImportViewModelTest, ASavedExportIsReportedByTheNameItWasSavedUnder) {
    qmtest::runTask(container->linkRepository().saveLink(link(QStringLiteral("a"), QStringLiteral("https://a.example/"))));
    const QString target = qmtest::tempRoot() + QStringLiteral("/chosen-name.json");
    platform.saveAnswers = {target};
    qmtest::runTask(viewModel->exportNow());
    EXPECT_EQ(prompter.snackBarTexts(), (QStringList{QStringLiteral("Export saved as chosen-name.json")}));
    const LinksExportDocument saved = qmtest::runTask(files.readFile(target));
    EXPECT_EQ(saved.links().size(), 1);
    // The export may hold private links: nothing stays behind in the temporary folder.
    EXPECT_TRUE(QDir(tempDir).entryList(QDir::Files).isEmpty());
}

TEST_F(LinksExportImportViewModelTest, ACancelledSaveDialogSaysNothingAndLeavesNothing) {
    platform.saveAnswers = {std::nullopt};
    qmtest::runTask(viewModel->exportNow());
    EXPECT_TRUE(prompter.snackBars.isEmpty());
    EXPECT_TRUE(QDir(tempDir).entryList(QDir::Files).isEmpty());
}

TEST_F(LinksExportImportViewModelTest, AFailedSaveIsReportedAsAFailure) {
    platform.saveAnswers = {qmtest::tempRoot() + QStringLiteral("/missing/folder/x.json")};
    qmtest::runTask(viewModel->exportNow());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.first().text.startsWith(QStringLiteral("Export failed: ")));
    EXPECT_TRUE(prompter.snackBars.first().isError);
    EXPECT_TRUE(QDir(tempDir).entryList(QDir::Files).isEmpty());
}

TEST_F(LinksExportImportViewModelTest, IncludingPrivateLinksNeedsConfirmationUntickingDoesNot) {
    prompter.confirmAnswers = {false};
    qmtest::runTask(viewModel->confirmIncludePrivate(true));
    EXPECT_FALSE(viewModel->includePrivate());
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_EQ(prompter.confirms.first().title, QStringLiteral("Include private links?"));
    prompter.confirmAnswers = {true};
    qmtest::runTask(viewModel->confirmIncludePrivate(true));
    EXPECT_TRUE(viewModel->includePrivate());
    qmtest::runTask(viewModel->confirmIncludePrivate(false));
    EXPECT_FALSE(viewModel->includePrivate());
    EXPECT_EQ(prompter.confirms.size(), 2);
}

TEST_F(LinksExportImportViewModelTest, AGuestImportsAFileAndSeesTheSummaryOnce) {
    EXPECT_TRUE(viewModel->isGuest());
    EXPECT_TRUE(viewModel->fileMode());
    EXPECT_FALSE(viewModel->canImport());
    viewModel->setFileMode(false); // the guest has no address import
    EXPECT_TRUE(viewModel->fileMode());

    platform.openAnswers = {exportFile(2)};
    qmtest::runTask(viewModel->pickImportFileNow());
    EXPECT_EQ(viewModel->importFileText(), QStringLiteral("File: in.json"));
    EXPECT_TRUE(viewModel->canImport());

    QSignalSpy summary(viewModel.get(), &LinksExportImportViewModel::summaryDialogRequested);
    qmtest::runTask(viewModel->importNow());
    EXPECT_EQ(summary.count(), 1);
    EXPECT_TRUE(viewModel->summaryOpen());
    EXPECT_EQ(viewModel->summaryLines().first(), QStringLiteral("Imported: 2"));
    EXPECT_EQ(storedLinks(), 2);

    viewModel->closeSummary();
    EXPECT_EQ(controller().state().phase, LinksExportImportPhase::idle);
    EXPECT_FALSE(controller().state().summary.has_value());
    EXPECT_EQ(summary.count(), 1);
}

TEST_F(LinksExportImportViewModelTest, BrokenAndOversizedFilesFailWithTheirMessage) {
    const struct {
        QString name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {QStringLiteral("broken.json"), QByteArrayLiteral("{not json"), QString()},
        {QStringLiteral("huge.json"), QByteArray(LinksExportCodec::kMaxBytes + 1, ' '),
         LinksExportCodec::sizeLimitMessage()},
    };
    for (const auto& c : cases) {
        prompter.snackBars.clear();
        platform.openAnswers = {writeFile(c.name, c.bytes)};
        qmtest::runTask(viewModel->pickImportFileNow());
        qmtest::runTask(viewModel->importNow());
        ASSERT_EQ(prompter.snackBars.size(), 1) << c.name.toStdString();
        EXPECT_TRUE(prompter.snackBars.first().text.startsWith(QStringLiteral("Import failed: "))) << c.name.toStdString();
        EXPECT_FALSE(viewModel->errorLine().isEmpty()) << c.name.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_FALSE(viewModel->errorLine().isEmpty());
            EXPECT_FALSE(viewModel->errorLine().contains(QStringLiteral("Exception")));
        }
        EXPECT_FALSE(viewModel->summaryOpen());
        EXPECT_EQ(storedLinks(), 0);
    }
}

TEST_F(LinksExportImportViewModelTest, ASignedInImportWaitsForConsentAndAnAddressNeedsText) {
    env.watchedAccount->signIn(kUser);
    ASSERT_TRUE(qmtest::waitFor([&] { return container->currentUser().isAuthenticated(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(viewModel->isGuest());
    viewModel->setFileMode(false);
    viewModel->setUrlText(QStringLiteral("   "));
    EXPECT_FALSE(viewModel->canImport());
    viewModel->setUrlText(QStringLiteral(" https://files.example/export.json "));
    EXPECT_TRUE(viewModel->canImport());

    ASSERT_FALSE(container->aiConsent().isGranted());
    prompter.confirmAnswers = {true};
    QSignalSpy summary(viewModel.get(), &LinksExportImportViewModel::summaryDialogRequested);
    qmtest::runTask(viewModel->importNow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.count() == 1; }));
    ASSERT_EQ(prompter.confirms.size(), 1);
    // The shared consent question: a click outside it answers nothing.
    EXPECT_FALSE(prompter.confirms.at(0).dismissOnOutsideClick);
    EXPECT_TRUE(container->aiConsent().isGranted());
    // The server imported the address: the trimmed address, once.
    EXPECT_EQ(env.api.callCount(qmtest::FakeApiBackend::key("POST", "/links/import")), 1);
    EXPECT_EQ(viewModel->summaryLines().value(0), QStringLiteral("Imported: 1"));
    bool imported = false;
    for (const QJsonObject& row : env.api.state().links)
        imported = imported || row.value("url").toString() == QStringLiteral("https://files.example/export.json");
    EXPECT_TRUE(imported);

    // Picking a file empties the address field and returns to file mode.
    viewModel->closeSummary();
    platform.openAnswers = {exportFile(1)};
    qmtest::runTask(viewModel->pickImportFileNow());
    EXPECT_TRUE(viewModel->fileMode());
    EXPECT_TRUE(viewModel->urlText().isEmpty());
}

// A refusal raised while the interface was in Chinese: its notice and the section's error line read it in
// English after a switch, the refusal's own sentence included (the Chinese notice's own words are too few to
// be told apart from the text filled into them).
TEST_F(LinksExportImportViewModelTest, ARefusedAddressReadInChineseFollowsASwitchToEnglish) {
    env.watchedAccount->signIn(kUser);
    ASSERT_TRUE(qmtest::waitFor([&] { return container->currentUser().isAuthenticated(); }));
    QCoreApplication::processEvents();
    qmtest::InterfaceLanguage language;
    language.switchTo("zh");
    viewModel->setFileMode(false);
    viewModel->setUrlText(QStringLiteral("http://files.example/export.json"));
    container->aiConsent().grant();
    qmtest::runTask(viewModel->importNow());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    // Shown by the window's queue, as the application's prompt host does.
    qmtest::FakeClock queueClock;
    SnackBarQueue queue;
    queue.setClock(queueClock);
    queue.enqueue(prompter.snackBars.first());
    const auto expected = [] {
        const AppLocalizations& t = L10n::instance().current();
        return t.linksImportFailed(t.linksImportUrlNotHttps());
    };
    EXPECT_EQ(queue.text(), expected());
    EXPECT_EQ(viewModel->errorLine(), L10n::instance().current().linksImportUrlNotHttps());
    language.switchTo("en");
    EXPECT_EQ(queue.text(), expected());
    EXPECT_TRUE(queue.text().startsWith(QStringLiteral("Import failed: "))) << queue.text().toStdString();
    EXPECT_EQ(viewModel->errorLine(), L10n::instance().current().linksImportUrlNotHttps());
    EXPECT_EQ(env.api.callCount(qmtest::FakeApiBackend::key("POST", "/links/import")), 0);
}

// A signed-in import whose links the server would process, declined at the consent question: nothing is
// imported, nothing goes to the server, and the person is told so and why (the question offers processing or
// nothing, so there is no import without it to fall back on).
TEST_F(LinksExportImportViewModelTest, ASignedInImportDeclinedAtTheConsentQuestionSaysNothingWasImportedAndWhy) {
    env.watchedAccount->signIn(kUser);
    ASSERT_TRUE(qmtest::waitFor([&] { return container->currentUser().isAuthenticated(); }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(viewModel->isGuest());
    platform.openAnswers = {exportFile(2)};
    qmtest::runTask(viewModel->pickImportFileNow());
    ASSERT_TRUE(viewModel->canImport());

    ASSERT_FALSE(container->aiConsent().isGranted());
    prompter.confirmAnswers = {false};
    QSignalSpy summary(viewModel.get(), &LinksExportImportViewModel::summaryDialogRequested);
    qmtest::runTask(viewModel->importNow());
    const QString declined = L10n::instance().current().linksImportConsentDeclined();
    ASSERT_TRUE(qmtest::waitFor([&] { return !prompter.snackBarTexts().isEmpty(); }));
    QTest::qWait(50);
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_EQ(prompter.confirms.at(0).title, L10n::instance().current().aiConsentDialogTitle());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{declined});
    EXPECT_FALSE(prompter.snackBars.first().isError) << "a choice the person made, not a failure";
    EXPECT_FALSE(container->aiConsent().isGranted());
    EXPECT_EQ(env.api.callCount(qmtest::FakeApiBackend::key("POST", "/links/import")), 0);
    EXPECT_EQ(storedLinks(), 0);
    EXPECT_EQ(summary.count(), 0);
    EXPECT_FALSE(controller().awaitsAiConsent());
    // The file stays chosen: importing again asks again.
    EXPECT_TRUE(viewModel->canImport());
}

// An import that ran once the person said yes to the consent question ends as one that needed no question:
// a failure is told in the notice as well as in the section, and a success of the second file card lets its
// file go (a failure keeps it, to try again).
TEST_F(LinksExportImportViewModelTest, AnImportRunAfterTheConsentQuestionReportsAndCleansUpAsAnyOther) {
    env.watchedAccount->signIn(kUser);
    ASSERT_TRUE(qmtest::waitFor([&] { return container->currentUser().isAuthenticated(); }));
    QCoreApplication::processEvents();
    const struct {
        const char* name;
        bool otherCard;
        bool broken;
    } cases[] = {
        {"first card, broken file", false, true},
        {"second card, broken file", true, true},
        {"second card, good file", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        viewModel = open();
        container->aiConsent().deny(); // asked again before every run
        prompter.snackBars.clear();
        prompter.confirms.clear();
        prompter.confirmAnswers = {true};
        const QString file = c.broken
                                 ? writeFile(QStringLiteral("broken.json"), QByteArrayLiteral("{not json"))
                                 : exportFile(1);
        platform.openAnswers = {file};
        QSignalSpy summary(viewModel.get(), &LinksExportImportViewModel::summaryDialogRequested);
        if (c.otherCard) {
            qmtest::runTask(viewModel->pickOtherImportFileNow());
            ASSERT_FALSE(viewModel->otherFileText().isEmpty());
            qmtest::runTask(viewModel->importOtherNow());
        } else {
            qmtest::runTask(viewModel->pickImportFileNow());
            qmtest::runTask(viewModel->importNow());
        }
        ASSERT_TRUE(qmtest::waitFor([&] { return prompter.confirms.size() == 1; })) << "the consent question";
        ASSERT_TRUE(
            qmtest::waitFor([&] { return !controller().awaitsAiConsent() && !viewModel->isRunBusy(); }));
        EXPECT_TRUE(container->aiConsent().isGranted());
        if (c.broken) {
            EXPECT_TRUE(qmtest::waitFor([&] { return !prompter.snackBars.isEmpty(); }, 2000));
            QTest::qWait(50);
            ASSERT_EQ(prompter.snackBars.size(), 1);
            EXPECT_TRUE(prompter.snackBars.first().text.startsWith(QStringLiteral("Import failed: ")))
                << prompter.snackBars.first().text.toStdString();
            EXPECT_TRUE(prompter.snackBars.first().isError);
            EXPECT_FALSE(viewModel->errorLine().isEmpty());
            EXPECT_EQ(summary.count(), 0);
        } else {
            ASSERT_TRUE(qmtest::waitFor([&] { return summary.count() == 1; }));
            QTest::qWait(50);
            EXPECT_TRUE(prompter.snackBars.isEmpty());
            viewModel->closeSummary();
        }
        if (c.otherCard) {
            EXPECT_EQ(viewModel->otherFileText().isEmpty(), !c.broken)
                << "only a run that imported lets the file go";
            EXPECT_EQ(viewModel->canImportOther(), c.broken);
        }
    }
}

namespace {

// The screen with the application's own prompter and file dialogs, in a window, as a person uses them; the
// platform here offers no dialog of its own, so the program's dialog opens, and notices reach the window.
class LinksExportImportDialogsTest : public LinksExportImportViewModelTest {
protected:
    bool scriptedDialogs() const override { return false; }

    void SetUp() override {
        ASSERT_TRUE(window.ready());
        // A fresh run of the program: no folder used yet. This home has no documents folder.
        FileChooser::rememberFolder({});
        home = QDir::cleanPath(QDir::homePath());
        LinksExportImportViewModelTest::SetUp();
    }

    void saveLinks(int count) {
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("link-%1").arg(i);
            qmtest::runTask(container->linkRepository().saveLink(link(id, QStringLiteral("https://%1.example/").arg(id))));
        }
    }

    // The export files in a folder (with whatever was typed after the extension).
    static QStringList exportsIn(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("*.json*")}, QDir::Files);
    }

    qmtest::PromptWindow window;
    QString home;
};

} // namespace

TEST_F(LinksExportImportDialogsTest, AnExportIsWrittenUnderTheNameTypedInTheFolderShown) {
    saveLinks(2);
    const struct {
        const char* typed;
        bool append;
        const char* saved; // null: the suggested name with what was appended
    } cases[] = {
        {"audit-export.json", false, "audit-export.json"},
        {"-mine", true, nullptr},
        {"audit-export-2", false, "audit-export-2.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QCoro::Task<void> run = viewModel->exportNow();
        ASSERT_TRUE(window.fileDialog());
        EXPECT_EQ(window.fileDialogFolder(), home);
        const QString suggested = window.fileName();
        EXPECT_TRUE(suggested.startsWith(QStringLiteral("quillmere-links-export-"))) << suggested.toStdString();
        if (c.append)
            window.appendToFileName(QString::fromUtf8(c.typed));
        else
            window.retypeFileName(QString::fromUtf8(c.typed));
        window.pressEnter();
        qmtest::runTask(std::move(run));
        const QString name = c.saved ? QString::fromUtf8(c.saved) : suggested + QString::fromUtf8(c.typed);
        EXPECT_EQ(window.takeNotices(), QStringList{QStringLiteral("Export saved as ") + name});
        ASSERT_TRUE(QFile::exists(home + u'/' + name));
        EXPECT_EQ(qmtest::runTask(files.readFile(home + u'/' + name)).links().size(), 2);
        EXPECT_TRUE(QDir(tempDir).entryList(QDir::Files).isEmpty());
    }
}

// Typed over the part of the suggested name the save dialog selects itself: a folder path or a folder's name
// opens that folder and writes nothing yet (never a hidden ".json" in it or "Backups.json" beside it); a
// name gets ".json" once, whether typed with it or without.
TEST_F(LinksExportImportDialogsTest, AnExportGoesWhereTheNameTypedOverTheSuggestionMeans) {
    saveLinks(2);
    const QString backups = home + QStringLiteral("/Backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    const struct {
        const char* typed;
        const char* folder; // where the file lands
        const char* saved;
    } cases[] = {
        {"~/Backups/", "Backups", "weekly.json"},
        {"Backups", "Backups", "weekly.json"},
        {"mine", "", "mine.json"},
        {"mine.json", "", "mine.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FileChooser::rememberFolder({});
        QCoro::Task<void> run = viewModel->exportNow();
        ASSERT_TRUE(window.fileDialog());
        window.typeFileName(QString::fromUtf8(c.typed));
        window.pressEnter();
        const QString folder = QString::fromUtf8(c.folder).isEmpty() ? home : home + u'/' + QString::fromUtf8(c.folder);
        if (folder != home) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.fileDialogFolder() == folder; }));
            ASSERT_TRUE(window.fileDialog());
            EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing written yet";
            EXPECT_TRUE(exportsIn(home).isEmpty());
            EXPECT_FALSE(QFile::exists(home + QStringLiteral("/Backups.json")));
            window.typeFileName(QStringLiteral("weekly"));
            window.pressEnter();
        }
        qmtest::runTask(std::move(run));
        const QString name = QString::fromUtf8(c.saved);
        EXPECT_EQ(window.takeNotices(), QStringList{QStringLiteral("Export saved as ") + name});
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.json*")}, QDir::Files | QDir::Hidden), QStringList{name});
        EXPECT_EQ(qmtest::runTask(files.readFile(folder + u'/' + name)).links().size(), 2);
        QFile::remove(folder + u'/' + name);
    }
    EXPECT_TRUE(QDir(backups).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(LinksExportImportDialogsTest, AnExportGoesToTheDocumentsFolderOrWithoutOneToTheHomeFolder) {
    saveLinks(1);
    for (const bool documents : {false, true}) {
        SCOPED_TRACE(documents ? "with a documents folder" : "without a documents folder");
        FileChooser::rememberFolder({});
        const QString folder = documents ? home + QStringLiteral("/Documents") : home;
        ASSERT_TRUE(QDir().mkpath(folder));
        QCoro::Task<void> run = viewModel->exportNow();
        ASSERT_TRUE(window.fileDialog());
        EXPECT_EQ(window.fileDialogFolder(), folder);
        const QString suggested = window.fileName();
        ASSERT_TRUE(window.click(QStringLiteral("acceptButton")));
        qmtest::runTask(std::move(run));
        EXPECT_EQ(window.takeNotices(), QStringList{QStringLiteral("Export saved as ") + suggested});
        EXPECT_EQ(exportsIn(folder), QStringList{suggested});
    }
}

TEST_F(LinksExportImportDialogsTest, ACancelledExportWritesNothingAndSaysNothing) {
    saveLinks(1);
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "the cancel button");
        QCoro::Task<void> run = viewModel->exportNow();
        ASSERT_TRUE(window.fileDialog());
        if (escape)
            window.pressEscape();
        else
            ASSERT_TRUE(window.click(QStringLiteral("cancelButton")));
        qmtest::runTask(std::move(run));
        EXPECT_TRUE(window.takeNotices().isEmpty());
        EXPECT_TRUE(exportsIn(home).isEmpty());
        EXPECT_TRUE(QDir(tempDir).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(LinksExportImportDialogsTest, AnExportIsImportedBackByTheNameTypedInTheOpenDialog) {
    saveLinks(2);
    QCoro::Task<void> exported = viewModel->exportNow();
    ASSERT_TRUE(window.fileDialog());
    window.retypeFileName(QStringLiteral("round-trip.json"));
    window.pressEnter();
    qmtest::runTask(std::move(exported));
    ASSERT_TRUE(QFile::exists(home + QStringLiteral("/round-trip.json")));
    for (const QString& id : {QStringLiteral("link-0"), QStringLiteral("link-1")})
        qmtest::runTask(container->linkRepository().deleteLink(id, kGuestUserId));
    ASSERT_EQ(storedLinks(), 0);
    window.takeNotices();

    // The open dialog starts where the export went.
    QCoro::Task<void> picked = viewModel->pickImportFileNow();
    ASSERT_TRUE(window.fileDialog());
    EXPECT_EQ(window.fileDialogFolder(), home);
    window.retypeFileName(QStringLiteral("round-trip.json"));
    window.pressEnter();
    qmtest::runTask(std::move(picked));
    EXPECT_EQ(viewModel->importFileText(), QStringLiteral("File: round-trip.json"));
    qmtest::runTask(viewModel->importNow());
    EXPECT_EQ(viewModel->summaryLines().value(0), QStringLiteral("Imported: 2"));
    EXPECT_EQ(storedLinks(), 2);
    EXPECT_TRUE(window.takeNotices().isEmpty());
}

namespace {

// The export of an account signed in through the hosted backend, as the application runs it: the container
// takes the user from the account's own stream, with the name the account carries.
class LinksExportSignedInTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.listening());
        ASSERT_TRUE(env.useHostedAccount());
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        qmtest::runTask(env.container().database()->open());
        // The application follows the account from its start on.
        env.container().currentUser();
    }

    void TearDown() override { env.dispose(); }

    bool signIn(const QString& userId) {
        if (!env.signInHosted(userId))
            return false;
        return env.until([&] { return env.container().currentUser().idOrGuest() == userId; });
    }

    // The top-level fields of the file the screen's export wrote.
    QJsonObject exported(const QString& name) {
        // The screen's view model as the router hands it to the page.
        std::unique_ptr<QObject> shown;
        Router& router = env.container().router();
        const QMetaObject::Connection connection = QObject::connect(
            &router, &Router::pageRequested,
            [&](Router::Mode, const QUrl&, const QVariantMap& properties, const QString&) {
                shown.reset(properties.value(QStringLiteral("viewModel")).value<QObject*>());
            });
        router.push(QStringLiteral("/account/export-import"));
        EXPECT_TRUE(qmtest::waitFor([&] { return shown != nullptr; }));
        QObject::disconnect(connection);
        auto* viewModel = qobject_cast<LinksExportImportViewModel*>(shown.get());
        if (!viewModel) {
            ADD_FAILURE() << "no export screen";
            return {};
        }
        const QString target = qmtest::tempRoot() + u'/' + name;
        platform.saveAnswers = {target};
        qmtest::runTask(viewModel->exportNow());
        QFile file(target);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << prompter.snackBarTexts().join(u'|').toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qmtest::ContainerFixture env;
};

} // namespace

TEST_F(LinksExportSignedInTest, TheExportNamesTheSignedInAccountByItsNameElseItsAddress) {
    const struct {
        const char* email;
        const char* displayName;
        const char* username;
    } cases[] = {
        {"ada@example.com", "Ada Lovelace", "Ada Lovelace"},
        // Another account signed in on the same installation: its own name, and without one its address.
        {"grace@example.com", "", "grace@example.com"},
    };
    for (const auto& c : cases) {
        const QString userId = env.addHostedUser(QString::fromUtf8(c.email), QString::fromUtf8(c.displayName));
        ASSERT_TRUE(signIn(userId)) << c.email;
        const QJsonObject file = exported(userId + QStringLiteral(".json"));
        EXPECT_EQ(file.value(QStringLiteral("username")).toString(QStringLiteral("(null)")),
                  QString::fromUtf8(c.username))
            << c.email;
        EXPECT_EQ(file.value(QStringLiteral("user_id")).toString(QStringLiteral("(null)")), userId) << c.email;
    }
}
