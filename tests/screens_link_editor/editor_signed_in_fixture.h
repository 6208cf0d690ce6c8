#pragma once

#include "editor_container_fixture.h"

#include "app/app_backend_services.h"
#include "core/services/app_mode_service.h"
#include "core/services/secure_storage_service.h"
#include "data/processing/title_edit_lock.h"
#include "data/sync/sync_logger_service.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/workspace_lists.h"

#include <QJsonObject>
#include <QTest>

namespace qmtest {

// The editor of a signed-in user over the container, the hosted account and the fake API: a new link's save
// asks for consent through the prompter, and a case that needs a team joins one another user owns.
class EditorSignedInTest : public EditorContainerTest {
protected:
    static inline const QString kTeamOwner = QStringLiteral("owner-2");

    void SetUp() override {
        EditorContainerTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The application's own account over the fake hosted backend, which also keeps the user's settings.
        ASSERT_TRUE(env.useHostedAccount());
        user = env.addHostedUser(QStringLiteral("reader@example.org"), QStringLiteral("Reader"));
        ASSERT_TRUE(env.signInHosted(user));
        owner = user;
        // This device met the account before: its id and the user's personal workspace are known.
        qmtest::runTask(env.storage->write(qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")));
        qmtest::runTask(env.storage->write(qm::SecureStorageKeys::personalWorkspaceId(user),
                                           env.api.personalWorkspaceId(user)));
        // Consent not asked yet: a new link's save asks the prompter.
        env.preferences->remove(qm::AiConsentNotifier::kPrefsKey);
    }

    void TearDown() override {
        editors.clear();
        // The sync log's posts end while the account they authenticate with is still there.
        if (containerOpened()) {
            qm::SyncLoggerService& logger = container().backend().syncLogger();
            for (int round = 0; round < 20 && (logger.isFlushing() || !logger.queued().isEmpty()); ++round)
                runToEnd(logger.flush());
        }
        EditorContainerTest::TearDown();
    }

    // Runs a task to its end, moving the clock on through the waits (a retried request's back-off included).
    bool runToEnd(QCoro::Task<void> run) {
        const bool ended = env.until([&] { return run.isReady(); }, 60000);
        if (ended)
            qmtest::runTask(std::move(run));
        return ended;
    }

    // The user joins a team another user owns, and a sync brings it to this device.
    QString joinTeam(const QString& role = QStringLiteral("member")) {
        env.api.addUserWithToken(kTeamOwner, QStringLiteral("owner@example.org"), QStringLiteral("Owner"));
        const QString team = env.api.addTeam(kTeamOwner, QStringLiteral("Reading club"));
        env.api.addMember(team, user, role);
        EXPECT_TRUE(runToEnd(container().syncTrigger().triggerUserSync()));
        EXPECT_TRUE(env.until([&] {
            for (const qm::WorkspaceEntity& w : container().workspaceLists().teams())
                if (w.id() == team)
                    return true;
            return false;
        }, 10000)) << "the team reached the device";
        return team;
    }

    // The user's privacy defaults, set as the settings screen sets them.
    void privacyDefaults(bool linksPrivate, bool filesPrivate) {
        qm::UserSettingsNotifier& settings = container().userSettings();
        EXPECT_TRUE(env.until([&] { return settings.value().has_value(); }, 10000));
        qmtest::runTask(settings.updateDefaultLinksPrivate(linksPrivate));
        qmtest::runTask(settings.updateDefaultFilesPrivate(filesPrivate));
    }

    // Processing runs only while the application is online.
    void waitOnline() {
        qm::AppModeService& mode = container().appModeService();
        ASSERT_TRUE(env.until([&] { return mode.currentMode() == qm::AppMode::online; }));
    }

    // The active workspace once it is known.
    std::optional<QString> activeWorkspaceId() {
        env.until([&] { return container().activeWorkspace().data().has_value(); }, 5000);
        const std::optional<qm::WorkspaceEntity> active = container().activeWorkspace().data();
        return active ? std::optional<QString>(active->id()) : std::nullopt;
    }

    // The processing requests the fake API received for a link.
    QList<QJsonObject> processRequestsFor(const QString& linkId) const {
        QList<QJsonObject> found;
        for (const QJsonObject& request : env.api.state().processRequests)
            if (request.value(QStringLiteral("link_id")).toString() == linkId)
                found.append(request);
        return found;
    }

    // The server holds the link (the push reached it).
    bool onServer(const QString& linkId) const { return !env.api.link(linkId).isEmpty(); }

    // How many pushes to the server carried the link.
    int pushesOf(const QString& linkId) const {
        int count = 0;
        for (const FakeLoggedRequest& request : env.api.requestsTo(FakeApiBackend::key("POST", "/links/batch")))
            count += request.body.contains(linkId.toUtf8()) ? 1 : 0;
        return count;
    }

    static bool titleLocked(const QString& linkId) { return qm::TitleEditLock::shared().isSet(linkId); }

    // The signed-in user.
    QString user;
};

} // namespace qmtest
