// A document no program opens, in the application's window: the notices that offer its folder, and the one
// that says where the file lies when no folder can be shown, reach the window's queue through the
// application's own prompter. Only the platform (the system opener, the file manager, the clipboard) is a
// stand-in, which refuses to open anything here.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/routes/link_detail_routes.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/scripted_prompter.h"
#include "l10n/l10n.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/snack_bar_queue.h"
#include "presentation/state/current_user.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "support/container_fixture.h"
#include "support/language_switch.h"
#include "support/prompt_window.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using qm::LinkDetailViewModel;

class LinkDetailFileNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.ready());
        ASSERT_TRUE(env.listening());
        env.overrides.platformActions = &platform;
        env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
        const QString documents = env.documentsDir();
        QDir().mkpath(documents + QStringLiteral("/documents"));
        platform.roots = {documents + QStringLiteral("/documents")};
        stored = documents + QStringLiteral("/documents/lease.pdf");
        QFile pdf(stored);
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write(QByteArray(2048, 'p'));
        pdf.close();
        container = &env.container();
        runTask(container->database()->open());
        window.host()->snackBars()->setClock(env.clock);

        qm::LinkEntity::Fields f;
        f.id = QStringLiteral("d1");
        f.userId = container->currentUser().idOrGuest();
        f.title = QStringLiteral("Lease");
        f.sourceType = QStringLiteral("document_pdf");
        f.localMediaPath = QStringLiteral("documents/lease.pdf");
        f.aiProcessingState = QStringLiteral("completed");
        f.createdAt = env.clock.now();
        f.updatedAt = f.createdAt;
        runTask(container->linkRepository().saveLink(qm::LinkEntity(f)));
    }

    void TearDown() override { env.dispose(); }

    std::unique_ptr<LinkDetailViewModel> open() {
        auto vm = std::make_unique<LinkDetailViewModel>(
            container->screenServices(), qm::linkDetailDependencies(*container, QStringLiteral("d1")));
        EXPECT_TRUE(waitFor([&] { return vm->pageState() == LinkDetailViewModel::PageState::Data; }));
        return vm;
    }

    qm::SnackBarQueue& notices() { return *window.host()->snackBars(); }

    PromptWindow window;
    ScriptedPlatformActions platform;
    ContainerFixture env;
    qm::AppContainer* container = nullptr;
    QString stored;
};

// Where nothing shows the folder, the notice that names the file's place stays until the person closes it,
// and offers to copy the path: the person may need it long after a few seconds.
TEST_F(LinkDetailFileNoticeTest, WhereTheFolderCannotBeShownThePathStaysUntilClosedAndCanBeCopied) {
    auto vm = open();
    ASSERT_EQ(vm->mode(), LinkDetailViewModel::Mode::Document);
    platform.launchSucceeds = false;
    runTask(vm->openFlow());
    ASSERT_TRUE(notices().isShowing());
    ASSERT_EQ(notices().text(), QStringLiteral("No program on this computer can open this kind of file."));
    ASSERT_EQ(notices().actionLabel(), QStringLiteral("Show in folder"));
    vm.reset(); // the offer is taken after the page has gone
    notices().triggerAction();

    const QString path = QFileInfo(stored).canonicalFilePath();
    ASSERT_TRUE(notices().isShowing());
    EXPECT_EQ(notices().text(), QStringLiteral("The folder could not be opened. The file is here: ") + path);
    EXPECT_EQ(notices().actionLabel(), QStringLiteral("Copy path"));
    env.clock.advance(std::chrono::minutes(5));
    ASSERT_TRUE(notices().isShowing()) << "gone without being closed";
    EXPECT_TRUE(notices().text().endsWith(path));

    // Worded in the language of the moment, the path itself as it is.
    InterfaceLanguage language;
    language.switchTo("de");
    EXPECT_TRUE(notices().text().endsWith(path)) << notices().text().toStdString();
    EXPECT_NE(notices().actionLabel(), QStringLiteral("Copy path"));
    language.switchTo("en");

    notices().triggerAction();
    EXPECT_EQ(platform.clipboard, path);
    EXPECT_FALSE(notices().isShowing());
}

} // namespace
} // namespace qmtest
