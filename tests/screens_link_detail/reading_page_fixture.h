#pragma once

// The detail page over the application's container, its link reached through a sync and its page opened by the
// router, shown in a window: the fixture of the tests that read, select and copy the page as a reader does.
// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_library.h"
#include "app/app_database_opener.h"
#include "app/router.h"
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

inline const QString kReaderId = QStringLiteral("user-1");
using qm::LinkDetailViewModel;

// Paragraphs of words, numbered, to about `size` characters.
inline QString paragraphs(int size) {
    QString text;
    for (int n = 1; text.size() < size; ++n) {
        text += QStringLiteral("Paragraph %1 reads on with plain words, *some stressed*, and a sentence that wraps "
                               "over more than one line of the page's column before it ends.\n\n")
                    .arg(n);
    }
    return text;
}

class ReadingPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.listening());
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
        personal = env.useWatchedUser(kReaderId);
        env.watchedAccount->signIn(kReaderId);
    }

    void TearDown() override {
        window.reset();
        vm.reset();
        env.dispose();
    }

    // The link with its Markdown content reaches the library through a sync, and the router opens its page,
    // shown in a window.
    // `format` is the link's content format ("plain" for text that is not Markdown).
    void openPage(const QString& description, const QString& summary = QStringLiteral("A *short* summary."),
                  const QString& format = QStringLiteral("markdown")) {
        server.seedLink(QJsonObject{{"id", "l1"},
                                    {"user_id", kReaderId},
                                    {"workspace_id", personal},
                                    {"url", "https://server.example/article"},
                                    {"title", "An article"},
                                    {"description", description},
                                    {"content_summary", summary},
                                    {"content_format", format},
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
        component.setData(frame, QUrl(QStringLiteral("qrc:/reading_page_fixture.qml")));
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
    // The pointer brought to a point and a double click there, with the events a window gets for one.
    void doubleClick(QPointF at) {
        mouse(QEvent::MouseMove, at, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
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

    // The window the page is shown in, with the page's view model as `pageModel`.
    QByteArray frame = "import QtQuick\nimport Quillmere\nWindow { width: 700; height: 600; visible: false\n"
                       " property var pageModel\n LinkDetailScreen { anchors.fill: parent; viewModel: pageModel } }";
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

} // namespace qmtest
