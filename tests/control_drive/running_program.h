#pragma once

// The program as a person runs it, offscreen: the host's main window loaded the way the host loads it, over
// the application shell with its real container, database file and settings, against the fake backends on
// loopback seeded with the sample document. The sample account (Ada, who owns the team "Reading club") signs
// in with Google through the sign-in screen, as a person does; the browser is a test double that follows the
// sign-in redirect back into the program and otherwise only records what it was asked to open.

#include "app/app_shell.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_hosted_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "presentation/base/platform_actions.h"
#include "support/fake_clock.h"
#include "support/share_event_host.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <functional>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace qm {
class AppContainer;
class Router;
} // namespace qm

namespace qmtest {

// The sample document's account, its team and one of its personal links.
inline const QString kSampleUserId = QStringLiteral("adfc927c-d410-436f-b036-648ab73f682e");
inline const QString kSampleTeamId = QStringLiteral("2db7f2c0-aded-4ce5-ab0e-3194f1458bde");
inline const QString kSampleLinkId = QStringLiteral("124075bc-464f-4f25-acca-8898b1f6d630");

// What the program asked of the platform: the seam where a real file dialog or browser would open.
class RecordingPlatform final : public qm::PlatformActions {
public:
    // Hands a URL opened in the browser to the program's link channel (the sign-in callback).
    std::function<void(const QString&)> deliverLink;
    // While true, the browser follows the sign-in service's redirect.
    bool followSignIn = true;

    QList<QUrl> opened;
    int fileDialogs = 0;
    int clipboardWrites = 0;

    void copyText(const QString& text) override {
        m_clipboard = text;
        ++clipboardWrites;
    }
    QString clipboardText() const override { return m_clipboard; }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString, QStringList) override {
        ++fileDialogs;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString, QStringList) override {
        ++fileDialogs;
        co_return std::nullopt;
    }
    QStringList ownFileRoots() const override { return {}; }

protected:
    bool launchUrl(const QUrl& url) override;

private:
    QNetworkAccessManager m_network;
    QString m_clipboard;
};

class RunningProgram {
public:
    RunningProgram();
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Starts the program in `folder` (its database, settings and documents) and signs the sample account in
    // through the sign-in screen; the home page shows the account's links and its team. Failures are
    // reported as GoogleTest failures.
    void start(const QString& folder);

    // Turns the event loop, moving the program's clock on while something waits on it, until `done`.
    bool until(const std::function<bool()>& done, int timeoutMs = 20000);

    bool signedIn();
    // The team's links and the sample link are still there (nothing the drive pressed deleted them, left the
    // team or deleted it).
    bool sampleKept();

    QQuickWindow* window() const { return m_window; }
    qm::Router* router() const;
    qm::AppContainer* container() const;

    // Set before start(): shares are stored at once instead of opening the add-link editor.
    bool saveSharesAtOnce = false;

    FakeClock clock;
    FakeApiBackend api;
    FakeHostedBackend hosted;
    RecordingPlatform platform;
    ShareEventHost shareHost;

private:
    std::shared_ptr<InMemorySecureStorage> m_storage = std::make_shared<InMemorySecureStorage>();
    class LinkChannel;
    std::unique_ptr<LinkChannel> m_links;
    std::unique_ptr<qm::AppShell> m_shell;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
};

} // namespace qmtest
