// An address typed into the editor page whose host is a name, not a literal address: the page-title check
// resolves the name while the page stays open, the event loop runs on (deferred deletions included), and the
// save stores the address. "localhost" is resolved from the hosts file, without a DNS server, and is not
// public, so no page is requested. (The release program's heap fault on this path is caught by the
// release_probes test under valgrind: this sanitizer build keeps freed blocks aside and cannot see it.)

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_screen_fixture.h"

#include "presentation/view_models/link_editor/link_editor_default_title.h"
#include "support/wait_for.h"

#include <QQuickItem>
#include <QTest>

namespace {

using qm::LinkEditorViewModel;
using qmtest::EditorScreenTest;

class EditorTypedAddressTest : public EditorScreenTest {
protected:
    void SetUp() override {
        EditorScreenTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        qm::AppLogger::setConsoleWriter([this](const QString& line) { log << line; });
    }

    // The editor page of `vm` in a window of its own, as the application shows it.
    QQuickItem* show(LinkEditorViewModel& vm) { return EditorScreenTest::show(vm, 900, 1000); }

    int logged(const QString& text) const {
        int count = 0;
        for (const QString& line : log)
            count += line.contains(text) ? 1 : 0;
        return count;
    }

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
