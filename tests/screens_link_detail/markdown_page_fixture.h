/*
 * Seeds links into a fake repository, builds the view model of one of them over fakes and shows it
 * in a real QML window. A test calls seed() first, then makeViewModel(), which waits until the
 * page has its data, then showPage() and, to reach the items, pageList(). The view model works on
 * the fixture's own members, so it has to go before the fixture does. The free helpers measure
 * what a page costs, logs and draws.
 */
#pragma once

// The detail page over Markdown in a window: the fixture the page tests share.
#include "fake_speech.h"

#include "app/app_library.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/api_call_log_repository.h"
#include "fakes/fake_link_repository.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/state/link_state_family.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <ctime>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

namespace qmtest {

// Seeded links carry this id and SetUp() makes it the current user, so the two agree.
inline const QString kUser = QStringLiteral("user-u");

class NoCallLog final : public qm::ApiCallLogRepository {
public:
    // Finishes at once with an empty list: to the page, a link has no logged calls.
    QCoro::Task<QList<qm::ApiCallLogEntity>> getLogsByLinkId(QString) override { co_return {}; }
};

// The warnings Qt logs, on any thread, while it lives.
class QtWarnings {
public:
    QtWarnings() {
        std::lock_guard lock(s_mutex);
        s_current = this;
        m_previous = qInstallMessageHandler(&QtWarnings::handle);
    }
    ~QtWarnings() {
        qInstallMessageHandler(m_previous);
        std::lock_guard lock(s_mutex);
        s_current = nullptr;
    }
    // Gives the messages that contain the part, case counting, as a copy taken under the lock,
    // since another thread may be logging.
    QStringList matching(const QString& part) const {
        std::lock_guard lock(s_mutex);
        return m_messages.filter(part);
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        {
            std::lock_guard lock(s_mutex);
            // Only warnings are kept; debug, info and critical messages are not collected.
            if (s_current && type == QtWarningMsg)
                s_current->m_messages.append(message);
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }
    static inline std::mutex s_mutex;
    // A message handler is a plain function with no object, so it finds the collector here. Keep
    // one alive at a time: a second would take this over, and its end would leave it null for the
    // first.
    static inline QtWarnings* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

// Processor time of the calling thread in milliseconds.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // 1 s and 500,000,000 ns give 1500. Time asleep does not count, so the difference of two calls
    // on one thread is the work done between them.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The lightness of the most opaque pixel of a picture: its text.
inline int textLightness(const QList<QImage>& picture) {
    // Below any real alpha, so even a fully transparent pixel is taken; -1 comes back only when
    // there are no pixels at all.
    int bestAlpha = -1;
    int lightness = -1;
    for (const QImage& tile : picture) {
        // Not premultiplied, so a half transparent pixel keeps its true colour rather than a
        // darkened one.
        const QImage argb = tile.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                // Strictly greater: among equally opaque pixels the first one met decides.
                if (qAlpha(line[x]) > bestAlpha) {
                    bestAlpha = qAlpha(line[x]);
                    lightness = QColor::fromRgba(line[x]).lightness();
                }
            }
        }
    }
    return lightness;
}

// The list of the page shown in the window, once the page has made it (null when it never does).
inline QQuickItem* pageList(QQuickWindow* window) {
    QQuickItem* list = nullptr;
    waitFor([&] {
        list = window->findChild<QQuickItem*>(QStringLiteral("detailList"));
        if (!list)
            list = window->contentItem()->findChild<QQuickItem*>(QStringLiteral("detailList"));
        return list != nullptr;
    });
    return list;
}

class LinkDetailMarkdownPageTest : public ::testing::Test {
protected:
    // Both seed() and rewrite() build through here, so a rewrite under the same id changes just
    // the description, summary and title; the user, address, times and state stay equal.
    static qm::LinkEntity linkOf(const QString& id, const QString& description, const QString& summary,
                                 const QString& title) {
        qm::LinkEntity::Fields f;
        f.id = id;
        f.userId = kUser;
        f.url = QStringLiteral("https://www.example.org/article");
        f.sourceType = QStringLiteral("web");
        f.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        f.updatedAt = f.createdAt;
        f.aiProcessingState = QStringLiteral("completed");
        f.contentSummary = summary;
        f.description = description;
        f.title = title;
        return qm::LinkEntity(f);
    }

    void seed(const QString& id, const QString& description,
              const QString& summary = QStringLiteral("A **short** summary."),
              const QString& title = QStringLiteral("An article")) {
        repo.seed(linkOf(id, description, summary, title));
    }
    // Writes the stored link again, as a sync or a re-read would.
    void rewrite(const QString& id, const QString& description, const QString& summary, const QString& title) {
        runTask(repo.updateLink(linkOf(id, description, summary, title)));
    }

    std::unique_ptr<qm::LinkDetailViewModel> makeViewModel(const QString& id) {
        qm::LinkDetailDependencies deps;
        deps.state = std::make_shared<qm::LinkState>(
            id, qm::LinkState::Services{repo, callLog, user, clock, {}, {}});
        deps.display = &display;
        // Copied before deps is moved from below; a later makeViewModel() replaces it.
        state = deps.state;
        auto vm = std::make_unique<qm::LinkDetailViewModel>(prompter, platform, std::move(deps));
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value: after a
        // timeout the test has failed but still gets the view model.
        EXPECT_TRUE(waitFor([&] { return vm->pageState() == qm::LinkDetailViewModel::PageState::Data; }));
        return vm;
    }

    FakeLinkRepository repo;
    // The state of the link of the last view model made.
    std::shared_ptr<qm::LinkState> state;
    NoCallLog callLog;
    qm::CurrentUser user;
    FakeClock clock;
    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
    MemoryPreferences preferences;
    // Built from preferences, so it must stay declared after it.
    qm::DisplayPreferences display{preferences};

    // The engine of the pages a test shows, with the application's types (made on first use).
    QQmlEngine& engine() {
        if (!m_engine) {
            m_engine = std::make_unique<QQmlEngine>();
            qm::registerAppLibrary(*m_engine);
        }
        return *m_engine;
    }

    // The page of the view model in a window of its own, shown (offscreen in tests).
    std::unique_ptr<QQuickWindow> showPage(qm::LinkDetailViewModel* vm) {
        QQmlComponent component(&engine());
        component.setData("import QtQuick\nimport Quillmere\nWindow { width: 700; height: 600; visible: false\n"
                          " property var pageModel\n LinkDetailScreen { anchors.fill: parent; viewModel: pageModel } }",
                          QUrl(QStringLiteral("qrc:/markdown_page_fixture.qml")));
        // The model is handed over as an initial property, so it is set before the page is
        // completed. The caller still owns it: declare the window after the view model, so that
        // the window goes first. When the QML does not load, the cast gives null, the errors are
        // reported and the caller gets null.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{QStringLiteral("pageModel"), QVariant::fromValue(vm)}})));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (window)
            window->show();
        return window;
    }

    // A derived fixture with a SetUp() of its own must call this one, or the current user is not
    // the owner of the seeded links.
    void SetUp() override { user.setId(kUser); }

private:
    // Declared last, so it is destroyed before the fakes above; windows made from it must be gone
    // by then.
    std::unique_ptr<QQmlEngine> m_engine;
};

} // namespace qmtest
