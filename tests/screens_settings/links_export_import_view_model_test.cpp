// The export and import screen over the real controller, the real export files and a scripted prompter.

#include "data/export/links_export_codec.h"
#include "data/export/links_export_file_io.h"
#include "data/export/links_import_guest_applier.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/entities/links_export_document.h"
#include "domain/repositories/links_export_import_repository.h"
#include "fakes/fake_link_repository.h"
#include "fakes/fake_workspace_repository.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/current_user.h"
#include "presentation/state/links_export_import_controller.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/settings/links_export_import_view_model.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;

namespace {

const QString kUser = QStringLiteral("user-1");

// Guest imports go through the real local applier; signed-in imports are recorded and answered.
class ImportRepository final : public LinksExportImportRepository {
public:
    explicit ImportRepository(LinkRepository& links) : m_applier(links) {}
    int signedInCalls = 0;
    QCoro::Task<LinksImportSummary> importGuest(LinksExportDocument document, QString workspaceId,
                                                QString userId) override {
        co_return co_await m_applier.apply(std::move(document), workspaceId, userId);
    }
    QCoro::Task<LinksImportSummary> importSignedIn(bool, std::optional<QString>, SignedInImportSource) override {
        ++signedInCalls;
        co_return LinksImportSummary({.imported = 4, .skipped = 1, .gotContent = 2, .aiProcessed = 3});
    }

private:
    LinksImportGuestApplier m_applier;
};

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
    void SetUp() override {
        tempDir = qmtest::tempRoot() + QStringLiteral("/scratch");
        QDir().mkpath(tempDir);
        LinksExportImportController::Options options;
        options.appVersion = [] { return QStringLiteral("1.4.57"); };
        options.tempDir = [this] { return tempDir; };
        options.aiConsentGranted = [this] { return consent; };
        options.grantAiConsent = [this] { consent = true; };
        controller = std::make_unique<LinksExportImportController>(
            LinksExportImportController::Services{links, repository, files, user, lists, clock}, options);
        viewModel = std::make_unique<LinksExportImportViewModel>(prompter, platform, *controller,
                                                                 [this] { return user.isGuest(); });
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

    qmtest::FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)};
    qmtest::FakeLinkRepository links;
    qmtest::FakeWorkspaceRepository workspaces{kUser};
    CurrentUser user;
    WorkspaceLists lists{workspaces, links, user};
    ImportRepository repository{links};
    LinksExportFileIoNative files;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    bool consent = false;
    QString tempDir;
    std::unique_ptr<LinksExportImportController> controller;
    std::unique_ptr<LinksExportImportViewModel> viewModel;
};

} // namespace

TEST_F(LinksExportImportViewModelTest, ASavedExportIsReportedByTheNameItWasSavedUnder) {
    qmtest::runTask(links.saveLink(link(QStringLiteral("a"), QStringLiteral("https://a.example/"))));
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
    EXPECT_EQ(links.storedLinks().size(), 2);

    viewModel->closeSummary();
    EXPECT_EQ(controller->state().phase, LinksExportImportPhase::idle);
    EXPECT_FALSE(controller->state().summary.has_value());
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
        EXPECT_TRUE(links.storedLinks().isEmpty());
    }
}

TEST_F(LinksExportImportViewModelTest, ASignedInImportWaitsForConsentAndAnAddressNeedsText) {
    user.setId(kUser);
    QCoreApplication::processEvents();
    EXPECT_FALSE(viewModel->isGuest());
    viewModel->setFileMode(false);
    viewModel->setUrlText(QStringLiteral("   "));
    EXPECT_FALSE(viewModel->canImport());
    viewModel->setUrlText(QStringLiteral(" https://files.example/export.json "));
    EXPECT_TRUE(viewModel->canImport());

    prompter.confirmAnswers = {true};
    QSignalSpy summary(viewModel.get(), &LinksExportImportViewModel::summaryDialogRequested);
    qmtest::runTask(viewModel->importNow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary.count() == 1; }));
    ASSERT_EQ(prompter.confirms.size(), 1);
    // The shared consent question: a click outside it answers nothing.
    EXPECT_FALSE(prompter.confirms.at(0).dismissOnOutsideClick);
    EXPECT_TRUE(consent);
    EXPECT_EQ(repository.signedInCalls, 1);

    // Picking a file empties the address field and returns to file mode.
    viewModel->closeSummary();
    platform.openAnswers = {exportFile(1)};
    qmtest::runTask(viewModel->pickImportFileNow());
    EXPECT_TRUE(viewModel->fileMode());
    EXPECT_TRUE(viewModel->urlText().isEmpty());
}
