// A second start of the program with a web address: the running instance receives it by its single-instance
// forwarding, the share intake opens the add-link editor with it, and the editor checks the address's host
// for its page title while it stays open. The host is a name, not a literal address ("localhost", answered
// from the hosts file without a DNS server, and not public, so no page is requested); the event loop then
// runs on with its deferred deletions, and the save stores the address. (The release program's heap fault
// on this path is caught by the release_probes test under valgrind; this sanitizer build cannot see it.)

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "app/routes/link_editor_factory.h"
#include "core/channels/channel_registry.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/scripted_prompter.h"
#include "host/single_instance.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"
#include "running_host.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

using qm::host::OpenRequest;
using qm::host::SingleInstance;
using qmtest::RunningHost;

namespace {

class ForwardedAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        fx.overrides.messenger = &qm::ChannelRegistry::instance();
        fx.overrides.prompter = &prompter;
        fx.overrides.platformActions = &platform;
        // The program's own default: a shared address opens the editor.
        fx.preferences->setInt(QStringLiteral("shareBehaviour"), 1);
        qm::AppLogger::setConsoleWriter([this](const QString& line) { log << line; });
        qmtest::runTask(fx.container().database()->open());
    }
    void TearDown() override {
        editor.reset();
        host.reset();
        fx.dispose();
        qm::AppLogger::setConsoleWriter(nullptr);
    }
    int logged(const QString& text) const {
        return int(std::count_if(log.begin(), log.end(), [&](const QString& line) { return line.contains(text); }));
    }

    QStringList log;
    qmtest::ContainerFixture fx;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    std::unique_ptr<RunningHost> host;
    std::unique_ptr<qm::LinkEditorViewModel> editor;
};

TEST_F(ForwardedAddressTest, ASecondStartWithAnAddressOpensTheEditorWhichChecksItAndSaves) {
    qm::AppContainer& container = fx.container();
    // The router's part: the editor the route makes, shown.
    qm::ShareIntakeEditorHost editors;
    editors.currentLocation = [this] { return editor ? QStringLiteral("/link/new") : QStringLiteral("/"); };
    editors.popTop = [this] { editor.reset(); };
    editors.openEditor = [this, &container](const qm::PendingAddLinkPrefill& prefill) {
        editor.reset(qm::makeLinkEditor(container, std::nullopt, prefill));
        editor->shownOnScreen();
    };
    // The host side first, as the program starts it; then the intake listens on its channels.
    const QString serverPath = qmtest::tempRoot() + QStringLiteral("/quillmere-test.host");
    host = std::make_unique<RunningHost>(serverPath);
    ASSERT_TRUE(host->isPrimary());
    container.shareIntake().setEditorHost(std::move(editors));
    container.shareIntake().start();

    const QString address = QStringLiteral("https://localhost/some/page");
    {
        SingleInstance second(serverPath);
        ASSERT_EQ(second.claimOrForward({OpenRequest{OpenRequest::Kind::Url, address}}),
                  SingleInstance::Role::Forwarded);
    }
    ASSERT_TRUE(fx.until([&] { return editor != nullptr; }, 10000)) << qPrintable(log.join(u'\n'));
    EXPECT_EQ(editor->url(), address);
    // The check answers: the name resolves to this machine, so no page is requested.
    ASSERT_TRUE(fx.until([&] { return logged(QStringLiteral("the address is not public")) >= 1; }, 20000))
        << qPrintable(log.join(u'\n'));
    ASSERT_TRUE(fx.until([&] { return !editor->isBusy(); }, 10000));
    qmtest::runDeferredWork();

    editor->save();
    ASSERT_TRUE(fx.until([&] { return !editor->isBusy(); }, 15000));
    qmtest::runDeferredWork();
    const qm::LinkListWatch watch = container.linkRepository().watchAllLinks(qm::kGuestUserId, {});
    ASSERT_TRUE(fx.until([&] { return watch->hasValue(); }, 5000));
    ASSERT_EQ(watch->current().size(), 1);
    EXPECT_EQ(watch->current().first().url(), address);
}

} // namespace
