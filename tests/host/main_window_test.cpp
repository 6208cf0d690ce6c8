/*
 * Exercises the host window from end to end: a drop, an opened file or an opened link goes in, and
 * the tests compare what arrives at the library's end of the channel registry. The fixture builds
 * the plugins, wakes a window and then starts the library's two listeners. Shared items arrive as
 * events while the library listens, and are otherwise held until it asks for its initial media.
 * Links that come too early wait for their own listener and are then delivered in order. Expected
 * media is written with the same mediaJson helper throughout, so a difference in kind, value or
 * order shows as a plain text mismatch.
 */
#include "host/main_window.h"

#include "core/channels/channel_registry.h"
#include "host/app_delegate.h"
#include "host/app_links_plugin.h"
#include "host/drop_view.h"
#include "host/pending_share_store.h"
#include "host/security_scoped_access.h"
#include "host/share_intent_host_plugin.h"
#include "host_test_helpers.h"
#include "library_side.h"

#include <QDropEvent>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using qm::host::MediaItem;
using qm::host::OpenRequest;

namespace {

// Answers every group with no stored share, so an item that a test sees comes from the drop or
// open request the test made itself.
class NoPendingShares : public qm::host::PendingShareStore {
public:
    std::optional<qm::host::PendingShare> take(const QString&) override { return std::nullopt; }
};

// The order of the members matters: pendingShares and access go into share's constructor, so they
// are declared before it, and reverse destruction removes share before either of them.
struct Host {
    qm::ChannelRegistry registry;
    NoPendingShares pendingShares;
    qm::host::NoSecurityScopedAccess access;
    qm::host::ShareIntentHostPlugin share{
        {QStringLiteral("app.quillmere.dev"), QString()}, pendingShares, access};
    qm::host::AppLinksPlugin links;
};

// Sends a whole drag (enter, then drop) at `pos`; returns whether the enter and the drop were accepted.
std::pair<bool, bool> drag(QWindow& window, QMimeData* data, QPointF pos) {
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                          Qt::LeftButton, Qt::NoModifier);
    // Clears the accepted flag, so that a true result can only come from whatever handles the
    // event.
    enter.ignore();
    QCoreApplication::sendEvent(&window, &enter);
    // The drop is sent even when the enter was refused, which lets the refusal cases check both
    // answers separately.
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(&window, &drop);
    // The enter counts as accepted only if the chosen action is copy, although move and link were
    // offered too; a target that accepts with another action reports false.
    return {enter.isAccepted() && enter.dropAction() == Qt::CopyAction, drop.isAccepted()};
}

// The caller owns the returned object. The tests keep it in a unique_ptr for the whole drag,
// because Qt's drag events merely point to their data.
QMimeData* urls(const QList<QUrl>& list) {
    auto* data = new QMimeData;
    data->setUrls(list);
    return data;
}

QMimeData* text(const QString& value) {
    auto* data = new QMimeData;
    data->setText(value);
    return data;
}

// The host is declared first and so outlives the window and the library side, which were both
// built on its registry. The library side exists before SetUp runs but starts to listen only once
// the window is awake.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<qm::host::MainWindow>(host.registry, host.links, host.share);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies can
        // dereference window->window() without checking it again.
        ASSERT_TRUE(window->awake());
        ASSERT_TRUE(window->window());
        library.listen();
        library.listenForLinks();
    }

    Host host;
    std::unique_ptr<qm::host::MainWindow> window;
    qmtest::LibrarySide library{host.registry};
};

// The fixture never calls registerWith itself, so both checks depend on the window having
// registered the share plugin's channels.
TEST_F(MainWindowTest, LoadsTheLibraryViewAndRegistersTheShareChannels) {
    EXPECT_TRUE(host.share.channelsRegistered());
    EXPECT_EQ(library.call(QStringLiteral("getInitialMedia")).kind, qm::MethodResult::Kind::Success);
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheEventLoop) {
    QQuickWindow* shown = window->window();
    ASSERT_TRUE(shown->isVisible());
    // A zero timer fires once the event loop runs, so the close happens inside exec() and not
    // before it.
    QTimer::singleShot(0, shown, [shown] { shown->close(); });
    // Only stops a loop that the closed window failed to end.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    deadline.start(30000);
    // By default Qt leaves the loop with 0 when the last visible window closes. The deadline
    // leaves it with 1, so after 30 seconds this comparison fails instead of the test hanging.
    EXPECT_EQ(QGuiApplication::exec(), 0);
    EXPECT_FALSE(shown->isVisible());
}

TEST_F(MainWindowTest, DroppedWebAddressAnywhereOnTheResizedWindowBecomesAUrlItem) {
    // The drop below lands 10 pixels inside the new bottom right corner, so it is taken only if
    // the drop area has grown along with the window.
    window->window()->resize(1600, 1200);
    std::unique_ptr<QMimeData> data(urls({QUrl(QStringLiteral("https://example.com/a?b=1"))}));
    EXPECT_EQ(drag(*window->window(), data.get(), {1590, 1190}), std::make_pair(true, true));
    EXPECT_EQ(library.events,
              QStringList{qmtest::mediaJson({MediaItem::url(QStringLiteral("https://example.com/a?b=1"))})});
}

// Three addresses go in and two events come out, in the order of the files. The web address
// between them is ignored because files are present, while b.webloc is replaced by the address
// written inside it.
TEST_F(MainWindowTest, TwoDroppedFilesAreTwoEventsAndWebAddressesBesideThemAreDropped) {
    const QString a = qmtest::writeTestFile(QStringLiteral("a.pdf"), "a");
    const QString b =
        qmtest::writeTestFile(QStringLiteral("b.webloc"),
                              "<plist><dict><key>URL</key><string>https://w.example</string></dict></plist>");
    std::unique_ptr<QMimeData> data(urls(
        {QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://skipped.example")), QUrl::fromLocalFile(b)}));
    EXPECT_EQ(drag(*window->window(), data.get(), {10, 10}), std::make_pair(true, true));
    EXPECT_EQ(library.events,
              (QStringList{qmtest::mediaJson({MediaItem::file(a)}),
                           qmtest::mediaJson({MediaItem::url(QStringLiteral("https://w.example"))})}));
}

TEST_F(MainWindowTest, DropWithoutAListenerHoldsEveryItem) {
    // With the listener gone the items cannot go out as events; both are then returned together in
    // a single initial media answer, unlike the one event per file seen while listening.
    library.cancel();
    const QString a = qmtest::writeTestFile(QStringLiteral("a.pdf"), "a");
    const QString b = qmtest::writeTestFile(QStringLiteral("b.pdf"), "b");
    std::unique_ptr<QMimeData> data(urls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    drag(*window->window(), data.get(), {10, 10});
    EXPECT_EQ(library.initialMedia(), qmtest::mediaJson({MediaItem::file(a), MediaItem::file(b)}));
}

// The data is a factory and not an object, so each run builds mime data that the test can own and
// delete.
struct RefusedDrop {
    const char* name;
    std::function<QMimeData*()> data;
    bool enterAccepted;
    bool dropAccepted = false; // taken by the drop view, yet nothing usable in it
};

class RefusedDropTest : public MainWindowTest, public ::testing::WithParamInterface<RefusedDrop> {};

TEST_P(RefusedDropTest, PublishesNothing) {
    std::unique_ptr<QMimeData> data(GetParam().data());
    EXPECT_EQ(drag(*window->window(), data.get(), {10, 10}),
              std::make_pair(GetParam().enterAccepted, GetParam().dropAccepted));
    // Both routes are checked: nothing was sent to the listener, and nothing was held back for a
    // later request either.
    EXPECT_TRUE(library.events.isEmpty());
    EXPECT_EQ(library.initialMedia(), std::nullopt);
}

// The cases stop at different stages. Plain words are refused at the enter, an ftp link passes the
// enter but is refused at the drop, and a missing local file is accepted twice yet yields no item.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDropTest,
    ::testing::Values(
        RefusedDrop{"plain_text", [] { return text(QStringLiteral("just some words")); }, false},
        RefusedDrop{"ftp_link", [] { return urls({QUrl(QStringLiteral("ftp://example.com/f"))}); }, true},
        RefusedDrop{"missing_file",
                    [] { return urls({QUrl::fromLocalFile(QStringLiteral("/no/such/file.pdf"))}); }, true,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, DroppedTextThatIsAWebAddressIsTaken) {
    // The blanks and the newline around the address must be gone from the published item.
    std::unique_ptr<QMimeData> data(text(QStringLiteral(" https://example.com/t \n")));
    EXPECT_EQ(drag(*window->window(), data.get(), {10, 10}), std::make_pair(true, true));
    EXPECT_EQ(library.events,
              QStringList{qmtest::mediaJson({MediaItem::url(QStringLiteral("https://example.com/t"))})});
}

TEST(DropView, DropsBeforeRegistrationWaitForTheChannels) {
    Host host;
    QWindow plainWindow;
    // This view sits on a bare QWindow with no MainWindow involved, so nothing registers the share
    // channels until the test does so below.
    new qm::host::QuillmereDropView(plainWindow, host.share);
    std::unique_ptr<QMimeData> data(urls({QUrl(QStringLiteral("https://early.example"))}));
    EXPECT_EQ(drag(plainWindow, data.get(), {1, 1}), std::make_pair(true, true));
    qmtest::LibrarySide library(host.registry);
    // The drop was accepted before this call, so the plugin has to keep the item across
    // registration for the next check to find it.
    host.share.registerWith(host.registry);
    EXPECT_EQ(library.initialMedia(),
              qmtest::mediaJson({MediaItem::url(QStringLiteral("https://early.example"))}));
}

const QByteArray kWebloc = "<plist><dict><key>URL</key><string>https://w.example</string></dict></plist>";
const QString kShareText = QStringLiteral("ShareMedia-app.quillmere.dev://s?text=hi");
const QString kCallback = QStringLiteral("app.quillmere.dev://login-callback?code=1");
const QString kInvite = QStringLiteral("quillmere://join/abc?auto=1");

// Requests go in as one batch; events and links list what must come out on the two separate
// channels.
struct OpenedBatch {
    const char* name;
    QList<OpenRequest> requests; // a File request with an empty value stands for a web-location file
    QList<MediaItem> events;     // one event each
    QStringList links;           // what reaches the library's own link handling
};

class OpenedBatchTest : public MainWindowTest, public ::testing::WithParamInterface<OpenedBatch> {};

TEST_P(OpenedBatchTest, RoutesFilesAndShareUrlsToTheShareChannelAndOtherLinksAway) {
    qm::host::AppDelegate delegate(host.share, host.links);
    const QString webloc = qmtest::writeTestFile(QStringLiteral("l.webloc"), kWebloc);
    QList<OpenRequest> requests = GetParam().requests;
    // The parameters are fixed before the test body writes its file, so the real path can only be
    // filled in here, on a copy of the request list.
    for (OpenRequest& request : requests)
        if (request.kind == OpenRequest::Kind::File && request.value.isEmpty())
            request.value = webloc;
    delegate.openUrls(requests);
    QStringList events;
    for (const MediaItem& item : GetParam().events)
        events.append(qmtest::mediaJson({item}));
    EXPECT_EQ(library.events, events);
    EXPECT_EQ(library.links, GetParam().links);
}

const OpenRequest kWeblocFile{OpenRequest::Kind::File, {}};
OpenRequest openUrl(const QString& text) {
    return {OpenRequest::Kind::Url, text};
}

// The first case sends four requests and expects two events and two links, each pair in request
// order. The share address that carries just a message gives neither: it is consumed without being
// passed on as an ordinary link.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenedBatchTest,
    ::testing::Values(OpenedBatch{"file_share_url_and_other_links",
                                  {kWeblocFile, openUrl(kShareText), openUrl(kCallback), openUrl(kInvite)},
                                  {MediaItem::url(QStringLiteral("https://w.example")),
                                   MediaItem::text(QStringLiteral("hi"))},
                                  {kCallback, kInvite}},
                      OpenedBatch{"only_share_urls_and_files_reach_no_link_handling",
                                  {openUrl(kShareText), kWeblocFile},
                                  {MediaItem::text(QStringLiteral("hi")),
                                   MediaItem::url(QStringLiteral("https://w.example"))},
                                  {}},
                      OpenedBatch{"share_url_without_usable_items_is_consumed",
                                  {openUrl(QStringLiteral("ShareMedia-app.quillmere.dev://s?message=only"))},
                                  {},
                                  {}},
                      OpenedBatch{"only_a_sign_in_callback", {openUrl(kCallback)}, {}, {kCallback}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, PlatformFileOpenEventsTakeTheSameRoad) {
    // The delegate is constructed but never called here; it has to receive the events sent to the
    // application object on its own.
    qm::host::AppDelegate delegate(host.share, host.links);
    const QString webloc = qmtest::writeTestFile(QStringLiteral("l.webloc"), kWebloc);
    QFileOpenEvent opened(QUrl(QStringLiteral("https://opened.example/")));
    QCoreApplication::sendEvent(QCoreApplication::instance(), &opened);
    EXPECT_EQ(library.links, QStringList{QStringLiteral("https://opened.example/")});
    QFileOpenEvent file(webloc);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &file);
    EXPECT_EQ(library.events,
              QStringList{qmtest::mediaJson({MediaItem::url(QStringLiteral("https://w.example"))})});
}

// Links a and b are opened before there is a library side at all, and c after it listens. The
// waiting links must arrive first, giving a, b, c without loss or repetition.
TEST(AppLinks, LinksWaitForTheListenerInOrder) {
    Host host;
    host.links.registerWith(host.registry);
    host.links.openUrls({QStringLiteral("quillmere://join/a"), QStringLiteral("quillmere://join/b")});
    qmtest::LibrarySide library(host.registry);
    library.listenForLinks();
    host.links.openUrls({QStringLiteral("quillmere://join/c")});
    EXPECT_EQ(library.links,
              (QStringList{QStringLiteral("quillmere://join/a"), QStringLiteral("quillmere://join/b"),
                           QStringLiteral("quillmere://join/c")}));
}

} // namespace
