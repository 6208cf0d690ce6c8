// An address typed into the editor page whose host is a name, not a literal address: the page-title check
// resolves the name while the page stays open, the event loop runs on (deferred deletions included), and the
// save stores the address. "localhost" is resolved from the hosts file, without a DNS server, and is not
// public, so no page is requested. (The release program's heap fault on this path is caught by the
// release_probes test under valgrind: this sanitizer build keeps freed blocks aside and cannot see it.)

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_container_fixture.h"

#include "app/app_shell.h"
#include "presentation/view_models/link_editor/link_editor_default_title.h"
#include "support/wait_for.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

using qm::LinkEditorViewModel;
using qmtest::EditorContainerTest;

class EditorTypedAddressTest : public EditorContainerTest {
protected:
    void SetUp() override {
        EditorContainerTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        qm::AppLogger::setConsoleWriter([this](const QString& line) { log << line; });
        qm::AppShell::setInstance(&shell);
    }
    void TearDown() override {
        page.reset();
        window.reset();
        qm::AppShell::setInstance(nullptr);
        EditorContainerTest::TearDown();
    }

    // The editor page of `vm` in a window of its own, as the application shows it.
    QQuickItem* show(LinkEditorViewModel& vm) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quillmere\nLinkEditorScreen { width: 900; height: 1000 }\n", QUrl());
        page.reset(component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&vm)}}));
        auto* item = qobject_cast<QQuickItem*>(page.get());
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (!item)
            return nullptr;
        window = std::make_unique<QQuickWindow>();
        window->resize(900, 1000);
        item->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return item;
    }
    int logged(const QString& text) const {
        int count = 0;
        for (const QString& line : log)
            count += line.contains(text) ? 1 : 0;
        return count;
    }

    qm::AppShell shell{qm::AppShell::Hooks{}};
    QQmlEngine engine;
    std::unique_ptr<QObject> page;
    std::unique_ptr<QQuickWindow> window;
    QStringList log;
};

TEST_F(EditorTypedAddressTest, AnAddressWithAHostNameIsCheckedWhileThePageStaysOpenThenSaved) {
    LinkEditorViewModel& vm = editor();
    QQuickItem* item = show(vm);
    ASSERT_TRUE(item);
    auto* urlField = item->findChild<QQuickItem*>(QStringLiteral("urlField"));
    ASSERT_TRUE(urlField);
    ASSERT_TRUE(qmtest::waitFor([&] { return urlField->hasActiveFocus(); }, 5000)) << "a new entry starts at the address";

    const QString address = QStringLiteral("https://localhost/some/page");
    for (const QChar c : address)
        QTest::keyClick(window.get(), c.toLatin1());
    EXPECT_EQ(vm.url(), address);
    QTest::keyClick(window.get(), Qt::Key_Return);
    // The check answers: the name resolves to this machine, so no page is requested.
    ASSERT_TRUE(qmtest::waitFor([&] { return logged(QStringLiteral("the address is not public")) >= 1; }, 20000))
        << qPrintable(log.join(u'\n'));
    settle(vm);
    qmtest::runDeferredWork();
    EXPECT_EQ(vm.title(), QString()) << "nothing was fetched";

    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    settle(vm);
    qmtest::runDeferredWork();
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().url(), address);
    EXPECT_EQ(all.first().title(), qm::defaultCaptureTitle(vm.createdAt(), false));
}

} // namespace
