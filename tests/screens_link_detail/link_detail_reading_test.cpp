// The detail page read as one page, over the application's container and its real page: a copy carries the
// text as shown, a drag selects over pieces, Ctrl+A and Ctrl+C take the whole content, a link opens on the
// first click with the hand shown at once, the reader's keys scroll the page, and Escape lets go of a
// selection before it closes the page.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_library.h"
#include "app/app_database_opener.h"
#include "app/router.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/scripted_prompter.h"
#include "fakes/watched_auth_repository.h"
#include "l10n/l10n.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/view_models/link_detail/markdown_piece_view.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using qm::LinkDetailViewModel;

const QString kUser = QStringLiteral("user-1");

// Paragraphs of words, numbered, to about `size` characters.
QString paragraphs(int size) {
    QString text;
    for (int n = 1; text.size() < size; ++n) {
        text += QStringLiteral("Paragraph %1 reads on with plain words, *some stressed*, and a sentence that wraps "
                               "over more than one line of the page's column before it ends.\n\n")
                    .arg(n);
    }
    return text;
}

class LinkDetailReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.listening());
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
        const QString token = server.addUserWithToken(kUser);
        personal = server.personalWorkspaceId(kUser);
        env.storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                                {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
        env.useWatchedAccount(token);
        env.watchedAccount->signIn(kUser);
    }

    void TearDown() override {
        window.reset();
        vm.reset();
        env.dispose();
    }

    // The link with its Markdown content reaches the library through a sync, and the router opens its page,
    // shown in a window.
    void openPage(const QString& description, const QString& summary = QStringLiteral("A *short* summary.")) {
        server.seedLink(QJsonObject{{"id", "l1"},
                                    {"user_id", kUser},
                                    {"workspace_id", personal},
                                    {"url", "https://server.example/article"},
                                    {"title", "An article"},
                                    {"description", description},
                                    {"content_summary", summary},
                                    {"ai_processing_state", "completed"}});
        qm::AppContainer& container = env.container();
        runTask(container.database()->open());
        QCoro::Task<void> sync = container.syncTrigger().triggerBackgroundSync();
        ASSERT_TRUE(env.until([&] { return sync.isReady(); }));
        runTask(std::move(sync));
        QObject::connect(&container.router(), &qm::Router::popRequested, &container.router(), [this] { ++backs; });
        QObject* shown = nullptr;
        const QMetaObject::Connection shows = QObject::connect(
            &container.router(), &qm::Router::pageRequested, &container.router(),
            [&shown](qm::Router::Mode, const QUrl&, const QVariantMap& properties, const QString&) {
                shown = properties.value(QStringLiteral("viewModel")).value<QObject*>();
            });
        // A page lies under the one the test reads, for Escape to go back to.
        container.router().push(QStringLiteral("/link/l1"));
        ASSERT_TRUE(waitFor([&] { return shown != nullptr; }));
        delete std::exchange(shown, nullptr);
        container.router().push(QStringLiteral("/link/l1"));
        ASSERT_TRUE(waitFor([&] { return shown != nullptr; }));
        QObject::disconnect(shows);
        vm.reset(qobject_cast<LinkDetailViewModel*>(shown));
        ASSERT_TRUE(vm);
        ASSERT_TRUE(waitFor([&] { return vm->pageState() == LinkDetailViewModel::PageState::Data; }));

        engine = std::make_unique<QQmlEngine>();
        qm::registerAppLibrary(*engine);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Quillmere\nWindow { width: 700; height: 600; visible: false\n"
                          " property var pageModel\n LinkDetailScreen { anchors.fill: parent; viewModel: pageModel } }",
                          QUrl(QStringLiteral("qrc:/link_detail_reading_test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{QStringLiteral("pageModel"), QVariant::fromValue(vm.get())}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(waitFor([&] {
            list = window->findChild<QQuickItem*>(QStringLiteral("detailList"));
            if (!list)
                list = window->contentItem()->findChild<QQuickItem*>(QStringLiteral("detailList"));
            return list != nullptr && vm->contentBlocks()->isComplete() && vm->summaryBlocks()->isComplete();
        }, 60000)) << "list " << (list != nullptr) << " pieces " << vm->contentBlocks()->count() << " complete "
                   << vm->contentBlocks()->isComplete() << vm->summaryBlocks()->isComplete() << " state "
                   << int(vm->pageState());
    }

    // The painted piece of the content shown for a piece of the text, once it is painted, or null.
    qm::MarkdownPieceView* shownPiece(int index) {
        qm::MarkdownPieceView* found = nullptr;
        waitFor([&] {
            std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
                auto* piece = qobject_cast<qm::MarkdownPieceView*>(item);
                if (piece && piece->blocks() == vm->contentBlocks() && piece->index() == index && piece->isVisible() &&
                    piece->painted() && piece->height() > 0)
                    found = piece;
                const QList<QQuickItem*> children = item->childItems();
                for (QQuickItem* child : children)
                    visit(child);
            };
            visit(window->contentItem());
            return found != nullptr;
        });
        return found;
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, window->mapToGlobal(at.toPoint()), button, buttons, modifiers);
        QCoreApplication::sendEvent(window.get(), &event);
    }
    // A press, a drag in steps and a let-go, as a hand does it.
    void drag(QPointF from, QPointF to) {
        mouse(QEvent::MouseMove, from, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step)
            mouse(QEvent::MouseMove, from + (to - from) * step / 10.0, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(window.get(), Qt::Key(key), modifiers); }

    // What a copy put on the clipboard, once it is there.
    const QMimeData* copied(const QString& before) {
        const QMimeData* mime = nullptr;
        waitFor([&] {
            mime = QGuiApplication::clipboard()->mimeData();
            return mime && mime->hasHtml() && mime->text() != before;
        });
        return mime;
    }
    // Copies with Ctrl+C and checks what the clipboard holds: the plain text and the text of the rich text
    // are the text shown, and nothing is made invisible.
    QString copyAndCheck() {
        QGuiApplication::clipboard()->clear();
        key(Qt::Key_C, Qt::ControlModifier);
        const QMimeData* mime = copied(QString());
        if (!mime) {
            ADD_FAILURE() << "nothing was copied";
            return {};
        }
        const QString html = mime->html();
        EXPECT_FALSE(html.contains(QStringLiteral("transparent"), Qt::CaseInsensitive))
            << "the copy carries invisible text";
        QTextDocument pasted;
        pasted.setHtml(html);
        EXPECT_EQ(pasted.toPlainText().simplified(), mime->text().simplified()) << "the rich text says another text";
        return mime->text();
    }

    QString rowText(int index) const { return vm->contentBlocks()->plainText(index); }

    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
    ContainerFixture env;
    FakeApiBackend& server = env.api;
    QString personal;
    int backs = 0;
    std::unique_ptr<LinkDetailViewModel> vm;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* list = nullptr;
};

TEST_F(LinkDetailReadingTest, ACopyCarriesTheTextAsShownInPlainAndRichText) {
    ASSERT_NO_FATAL_FAILURE(openPage(
        QStringLiteral("Words to copy, **strong ones** and a [link](https://example.org/a), then more words that run "
                       "on over the line's end into a second line of the column.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n")));
    qm::MarkdownPieceView* piece = shownPiece(0);
    ASSERT_TRUE(piece);
    // The reader rests the pointer on the text a moment, then selects its first line and copies it.
    const QPointF start = piece->mapToScene(QPointF(1, 8));
    const QPointF end = piece->mapToScene(QPointF(piece->width() - 1, 8));
    mouse(QEvent::MouseMove, start, Qt::NoButton);
    QTest::qWait(400);
    drag(start, end);
    const QString text = copyAndCheck();
    EXPECT_GT(text.size(), 20);
    EXPECT_TRUE(rowText(0).startsWith(text)) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Words to copy, strong ones and a link"))) << text.toStdString();
}

TEST_F(LinkDetailReadingTest, ADragFromOnePieceIntoTheNextSelectsAndCopiesTheWholePassage) {
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(9000)));
    ASSERT_GE(vm->contentBlocks()->count(), 2);
    qm::MarkdownPieceView* first = shownPiece(0);
    ASSERT_TRUE(first);
    // The page scrolled so that the end of the first piece lies in the middle of the window.
    const qreal end = first->mapToScene(QPointF(0, first->height())).y();
    list->setProperty("scrolledByUser", true);
    list->setProperty("contentY", list->property("contentY").toDouble() + end - window->height() / 2.0);
    first = shownPiece(0);
    qm::MarkdownPieceView* second = shownPiece(1);
    ASSERT_TRUE(first && second);
    ASSERT_GT(second->mapToScene(QPointF(0, 40)).y(), first->mapToScene(QPointF(0, first->height())).y() - 1);
    const QPointF from = first->mapToScene(QPointF(first->width() / 3, first->height() - 40));
    const QPointF to = second->mapToScene(QPointF(second->width() / 2, 30));
    ASSERT_LT(to.y(), window->height());
    drag(from, to);
    EXPECT_FALSE(first->selectionAreas().isEmpty()) << "the selection shows on the first piece";
    EXPECT_FALSE(second->selectionAreas().isEmpty()) << "the selection shows on the second piece";

    const QString text = copyAndCheck();
    // The end of the first piece, a line break, the start of the second.
    const qsizetype cut = text.indexOf(QLatin1Char('\n') + rowText(1).left(20));
    ASSERT_GT(cut, 0) << text.toStdString();
    EXPECT_TRUE(rowText(0).endsWith(text.left(cut))) << text.toStdString();
    EXPECT_TRUE(rowText(1).startsWith(text.mid(cut + 1))) << text.toStdString();
    EXPECT_GT(text.size() - cut, 20);
}

TEST_F(LinkDetailReadingTest, SelectAllAndCopyTakeTheWholeContentAndEscapeLetsGoBeforeItCloses) {
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(30'000)));
    qm::MarkdownBlocksModel* content = vm->contentBlocks();
    ASSERT_GE(content->count(), 8);
    qm::MarkdownPieceView* first = shownPiece(0);
    ASSERT_TRUE(first);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(content->hasSelection());
    EXPECT_FALSE(vm->summaryBlocks()->hasSelection());
    ASSERT_TRUE(waitFor([&] { return !first->selectionAreas().isEmpty(); })) << "the selection shows";

    QStringList whole;
    for (int i = 0; i < content->count(); ++i)
        whole.append(rowText(i));
    EXPECT_EQ(copyAndCheck(), whole.join(QLatin1Char('\n')));

    // Escape lets go of the selection, and the page stays; then it closes the page.
    key(Qt::Key_Escape);
    EXPECT_FALSE(content->hasSelection());
    EXPECT_TRUE(waitFor([&] { return first->selectionAreas().isEmpty(); }));
    EXPECT_EQ(backs, 0);
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return backs == 1; }));
}

TEST_F(LinkDetailReadingTest, ALinkShowsTheHandAndOpensOnTheFirstClick) {
    ASSERT_NO_FATAL_FAILURE(openPage(QStringLiteral("[A link over the first words](https://example.org/first) and "
                                                    "plain words after it.\n\nMore words.\n")));
    qm::MarkdownPieceView* piece = shownPiece(0);
    ASSERT_TRUE(piece);
    // Plain words: an I-beam, and a click opens nothing.
    const QPointF words = piece->mapToScene(QPointF(piece->width() - 20, 8));
    mouse(QEvent::MouseMove, words, Qt::NoButton);
    EXPECT_EQ(window->cursor().shape(), Qt::IBeamCursor);
    mouse(QEvent::MouseButtonPress, words, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, words, Qt::NoButton);
    EXPECT_TRUE(platform.launched.isEmpty());

    // The pointer reaches the link: the hand shows at once, and the first click opens it.
    const QPointF link = piece->mapToScene(QPointF(10, 8));
    mouse(QEvent::MouseMove, link, Qt::NoButton);
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
    mouse(QEvent::MouseButtonPress, link, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, link, Qt::NoButton);
    EXPECT_EQ(platform.launched, QList<QUrl>{QUrl(QStringLiteral("https://example.org/first"))});
    // A drag that starts on the link selects; it opens nothing.
    drag(link, link + QPointF(120, 0));
    EXPECT_EQ(platform.launched.size(), 1);
    EXPECT_TRUE(vm->contentBlocks()->hasSelection());
}

TEST_F(LinkDetailReadingTest, TheReadersKeysScrollThePage) {
    ASSERT_NO_FATAL_FAILURE(openPage(paragraphs(60'000)));
    EXPECT_TRUE(waitFor([&] { return list->hasActiveFocus(); })) << "the page takes the keys when it opens";
    const auto y = [&] { return list->property("contentY").toDouble() - list->property("originY").toDouble(); };
    ASSERT_NEAR(y(), 0, 0.5);
    const qreal page = window->height();
    // Each key moves the page from where it is: by about a page, or by a few lines.
    // (The list moves its origin as it measures the rows it makes; the view itself moves by contentY.)
    const auto moves = [&](int which, Qt::KeyboardModifiers modifiers, qreal least, qreal most) {
        const qreal before = list->property("contentY").toDouble();
        key(which, modifiers);
        const qreal moved = list->property("contentY").toDouble() - before;
        EXPECT_TRUE(moved >= least && moved <= most) << "key " << which << " moved the page by " << moved;
    };
    moves(Qt::Key_PageDown, {}, page / 2, page);
    moves(Qt::Key_Space, {}, page / 2, page);
    moves(Qt::Key_Down, {}, 10, page / 4);
    moves(Qt::Key_Up, {}, -page / 4, -10);
    moves(Qt::Key_PageUp, {}, -page, -page / 2);
    moves(Qt::Key_Space, Qt::ShiftModifier, -page, -page / 2);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return list->property("atYEnd").toBool(); }))
        << y() << " of " << list->property("contentHeight").toDouble() << " in " << list->height();
    key(Qt::Key_Home);
    EXPECT_TRUE(waitFor([&] { return list->property("atYBeginning").toBool(); }));
    key(Qt::Key_End);
    EXPECT_TRUE(waitFor([&] { return list->property("atYEnd").toBool(); }));

    // A press on the text takes the keys back to the page.
    list->setFocus(false);
    ASSERT_FALSE(list->hasActiveFocus());
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(list->property("atYEnd").toBool()) << "the keys went elsewhere";
    qm::MarkdownPieceView* piece = shownPiece(vm->contentBlocks()->count() - 1);
    ASSERT_TRUE(piece);
    const QPointF at = piece->mapToScene(QPointF(5, piece->height() - 80));
    ASSERT_GT(at.y(), 0);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_TRUE(list->hasActiveFocus());
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return list->property("atYBeginning").toBool(); }));
}

} // namespace
} // namespace qmtest
