// The screens' services as the container hands them out: the share sheet behind a saved link's share, the
// prompter every view model reports through, and the rules of the desktop's platform actions.
#include "app/app_container.h"
#include "core/utils/link_share_profile.h"
#include "core/utils/link_share_subject.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/base/view_model.h"
#include "presentation/helpers/link_share_launcher.h"
#include "fakes/scripted_prompter.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

qm::LinkShareExportSectionTitles titles() {
    return {QStringLiteral("Link"), QStringLiteral("Summary"), QStringLiteral("Content"),
            QStringLiteral("Related links")};
}

// A screen whose one action fails.
class FailingViewModel final : public qm::ViewModel {
public:
    using ViewModel::ViewModel;
    void save() {
        runAction(
            QStringLiteral("Test"), []() -> QCoro::Task<void> { throw std::runtime_error("disk full"); co_return; },
            [](const QString&) { return QStringLiteral("Could not save"); });
    }
};

class ScreenServicesWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        ASSERT_TRUE(QDir(documents.path()).mkpath(QStringLiteral("documents")));
        ASSERT_TRUE(QDir(documents.path()).mkpath(QStringLiteral("media")));
        overrides.documentsDir = [this] { return documents.path(); };
    }

    QTemporaryDir documents;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qm::AppContainer::Overrides overrides;
};

TEST_F(ScreenServicesWiringTest, ASavedLinkIsSharedThroughTheDesktopShareSheet) {
    overrides.prompter = &prompter;
    overrides.platformActions = &platform;
    qm::AppContainer container(overrides);
    qm::ScreenServices& screens = container.screenServices();
    EXPECT_EQ(&screens, &container.screenServices());

    qm::LinkShareSubject link;
    link.id = QStringLiteral("link-1");
    link.title = QStringLiteral("Calm interfaces");
    link.url = QStringLiteral("https://example.org/calm");
    link.sourceType = QStringLiteral("website");

    // The title and address: the sheet offers copying and mailing, and "Copy link" copies them.
    prompter.sheetAnswers = {0};
    EXPECT_TRUE(qmtest::runTask(
        screens.linkShare().share(link, qm::LinkShareOutboundMode::linkWithTitle, titles())));
    ASSERT_EQ(prompter.sheets.size(), 1);
    EXPECT_EQ(prompter.sheets[0][0].label, QStringLiteral("Copy link"));
    EXPECT_TRUE(platform.clipboard.contains(QStringLiteral("https://example.org/calm")));

    // A stored document's download goes through the sheet's save dialog to where the user chose.
    QFile stored(QDir(documents.path()).filePath(QStringLiteral("documents/report.pdf")));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write("%PDF-1.4 report");
    stored.close();
    link.localMediaPath = QStringLiteral("documents/report.pdf");
    link.sourceType = QStringLiteral("document_pdf");
    const QString target = QDir(documents.path()).filePath(QStringLiteral("saved.pdf"));
    platform.saveAnswers = {target};
    EXPECT_TRUE(qmtest::runTask(
        screens.linkShare().share(link, qm::LinkShareOutboundMode::downloadLocalFile, titles())));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1.4 report"));
}

TEST_F(ScreenServicesWiringTest, AViewModelReportsItsFailureThroughTheScreensPrompter) {
    overrides.prompter = &prompter;
    overrides.platformActions = &platform;
    qm::AppContainer container(overrides);
    FailingViewModel model(container.screenServices());
    model.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }));
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Could not save")});
}

TEST_F(ScreenServicesWiringTest, WithoutAWindowNothingIsAnsweredAndOnlyOwnFilesMayBeOpened) {
    qm::AppContainer container(overrides);
    qm::ScreenServices& screens = container.screenServices();

    // No prompt host exists: a question is answered no and a sheet counts as dismissed.
    EXPECT_FALSE(qmtest::runTask(screens.prompter().confirm({QStringLiteral("Delete link"), {}, {}, {}, true})));
    EXPECT_FALSE(qmtest::runTask(screens.prompter().chooseInSheet(
                                     {QStringLiteral("Share"), {{QStringLiteral("Copy link"), {}}}}))
                     .has_value());
    screens.prompter().showSnackBar({QStringLiteral("dropped"), false, {}, {}});

    // The desktop's actions hand only the stored media and documents to the system viewer.
    const QDir root(documents.path());
    EXPECT_EQ(screens.platform().ownFileRoots(),
              (QStringList{root.filePath(QStringLiteral("media")), root.filePath(QStringLiteral("documents"))}));
    QFile outside(root.filePath(QStringLiteral("outside.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    EXPECT_FALSE(screens.platform().openLocalFile(outside.fileName()));
    EXPECT_FALSE(screens.platform().openWebUrl(QStringLiteral("file:///etc/passwd")));
}

} // namespace
