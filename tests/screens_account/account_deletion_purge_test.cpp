// Deleting the account from the profile, end to end: the container over a real database file and real
// folders, the application's own account over the fake hosted backend, and the fake API. Once the server
// has deleted the account, the device keeps nothing of it (rows, stored files, speech cache, keychain
// entries), while the guest's rows, another account's held work and files outside the application's
// folders stay; the application is signed out on the home location.

#include "data/database/app_database.h"
#include "data/database/connection/sql_value.h"
#include "data/database/tables/column_def.h"

#include "app/database_opener.h"
#include "app/router.h"
#include "app/routes/account_factories.h"
#include "core/services/secure_storage_service.h"
#include "core/utils/app_paths.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/sync/deleted_account_purge.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/scripted_prompter.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "app/log_capture.h"
#include "refresh_during_sign_out.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using qmtest::runTask;

QString writeFile(const QString& path, const QByteArray& bytes = "some bytes of a file") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

int filesUnder(const QString& dir) {
    int count = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

class AccountDeletionPurgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        fx.overrides.prompter = &prompter;
        deleted = fx.addHostedUser(QStringLiteral("dana@example.com"), QStringLiteral("Dana Deleted"));
        other = fx.addHostedUser(QStringLiteral("olli@example.com"), QStringLiteral("Olli Other"));
        qm::AppContainer& container = fx.container();
        runTask(container.database()->open());
        container.authMigration().start();
        db = container.database()->appDatabase();
    }

    bool idle() {
        return fx.until([&] { return fx.container().authMigration().isIdle(); });
    }

    qm::SqlResult select(const QString& sql, const QString& arg = {}) {
        return runTask(db->select(sql, arg.isNull() ? qm::SqlArgs{} : qm::SqlArgs{qm::SqlValue(arg)}));
    }
    qint64 count(const QString& sql, const QString& arg = {}) {
        return qm::readInteger(select(sql, arg).at(0, 0), "count");
    }

    // A link saved through the repository, optionally with a stored file.
    QString save(const QString& userId, const QString& url, std::optional<QString> workspaceId,
                 std::optional<QString> localMediaPath = std::nullopt) {
        qm::LinkEntity::Fields fields;
        fields.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fields.userId = userId;
        fields.workspaceId = std::move(workspaceId);
        fields.url = url;
        fields.title = url;
        fields.sourceType = localMediaPath ? QStringLiteral("image") : QStringLiteral("url");
        fields.localMediaPath = std::move(localMediaPath);
        fields.createdAt = fx.clock.now().toUTC();
        fields.updatedAt = fields.createdAt;
        fields.aiProcessingState = QStringLiteral("none");
        return runTask(fx.container().linkRepository().saveLink(qm::LinkEntity(std::move(fields))));
    }

    QString storedImage(const QString& name) {
        const QString source = writeFile(qmtest::tempRoot() + QStringLiteral("/sources/") + name);
        return runTask(qm::LocalFileService([this] { return fx.documentsDir(); }).saveImage(source));
    }

    QString absolute(const QString& stored) const { return fx.documentsDir() + QLatin1Char('/') + stored; }

    std::unique_ptr<qm::ProfileViewModel> profile() {
        return std::unique_ptr<qm::ProfileViewModel>(
            qm::AccountViewModels::makeProfile(fx.container(), QString()));
    }

    // The profile page deletes the account; returns once the page is done with it.
    void deleteFromTheProfile() {
        auto vm = profile();
        vm->deleteAccount();
        ASSERT_TRUE(fx.until([&] { return !vm->deleting(); }));
        runTask(vm->actionFinished());
    }

    QString speechDir() const { return qm::AppPaths::supportDir() + QStringLiteral("/cloud-tts"); }

    qmtest::ContainerFixture fx;
    qmtest::ScriptedPrompter prompter;
    qm::AppDatabase* db = nullptr;
    QString deleted;
    QString other;
};

TEST_F(AccountDeletionPurgeTest, AfterTheServerDeletedTheAccountNothingOfItStaysOnTheDevice) {
    // Another account worked here and signed out with a change the server never got: it waits for them.
    ASSERT_TRUE(fx.signInHosted(other));
    ASSERT_TRUE(idle());
    const QString otherFile = storedImage(QStringLiteral("other.png"));
    const QString otherLink = save(other, QStringLiteral("https://other.example/held"),
                                   fx.api.personalWorkspaceId(other), otherFile);
    runTask(fx.hostedClient->auth().signOut());
    ASSERT_TRUE(idle());
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM held_links WHERE user_id = ?"), other), 1);

    // The account to delete: rows from the server, its own unsent links with their files, its keys.
    const QString personal = fx.api.personalWorkspaceId(deleted);
    fx.api.seedLink(QJsonObject{{"id", "srv-link-1"},
                                {"user_id", deleted},
                                {"workspace_id", personal},
                                {"url", "https://server.example/one"},
                                {"title", "From the server"}});
    fx.api.seedTag(QJsonObject{{"id", "srv-tag-1"}, {"user_id", deleted}, {"workspace_id", personal}, {"name", "kept-upstream"}});
    ASSERT_TRUE(fx.signInHosted(deleted));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(fx.until([&] { return count(QStringLiteral("SELECT COUNT(*) FROM links WHERE id = 'srv-link-1'")) == 1; }));
    const QString image = storedImage(QStringLiteral("mine.png"));
    const QString document = runTask(qm::LocalFileService([this] { return fx.documentsDir(); })
                                         .saveDocument(writeFile(qmtest::tempRoot() + QStringLiteral("/sources/report.pdf")),
                                                       QStringLiteral("report.pdf")));
    save(deleted, QStringLiteral("https://mine.example/image"), personal, image);
    save(deleted, QStringLiteral("https://mine.example/doc"), personal, document);
    // A stored path that leads outside the application's folders never makes it delete that file.
    const QString outside = writeFile(qmtest::tempRoot() + QStringLiteral("/elsewhere/keep.txt"));
    save(deleted, QStringLiteral("https://mine.example/outside"), personal, outside);
    // A guest row on the device is the guest's.
    const QString guestFile = storedImage(QStringLiteral("guest.png"));
    const QString guestLink = save(qm::kGuestUserId, QStringLiteral("https://guest.example/"), std::nullopt, guestFile);
    runTask(fx.storage->write(qm::SecureStorageKeys::authAccessToken, QStringLiteral("access")));
    runTask(fx.storage->write(qm::SecureStorageKeys::authUserId, deleted));
    runTask(fx.storage->write(qm::SecureStorageKeys::personalWorkspaceId(deleted), personal));
    runTask(fx.storage->write(qm::SecureStorageKeys::mergeTicketId, QStringLiteral("ticket-1")));
    runTask(fx.storage->write(qm::SecureStorageKeys::personalWorkspaceId(other), QStringLiteral("ws-other")));
    const QString deviceId = fx.storage->values().value(qm::SecureStorageKeys::deviceId);
    writeFile(speechDir() + QStringLiteral("/abc/0123.mp3"));
    writeFile(speechDir() + QStringLiteral("/def/4567.mp3.part"));
    ASSERT_TRUE(QFileInfo::exists(absolute(image)) && QFileInfo::exists(absolute(document)));
    ASSERT_GE(count(QStringLiteral("SELECT COUNT(*) FROM links WHERE user_id = ?"), deleted), 4);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE user_id = ?"), deleted), 1);

    // The profile deletes the account (a fresh sign-in, so the server accepts it).
    auto vm = profile();
    ASSERT_TRUE(vm);
    vm->deleteAccount();
    ASSERT_TRUE(fx.until([&] { return !vm->deleting(); }));
    runTask(vm->actionFinished());

    EXPECT_FALSE(fx.hosted->hasUser(deleted));
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
    EXPECT_TRUE(fx.until([&] { return fx.container().router().currentLocation() == QStringLiteral("/"); }));
    EXPECT_TRUE(prompter.snackBarTexts().isEmpty()) << prompter.snackBarTexts().join('|').toStdString();

    // No row of the account.
    for (const char* table : {"links", "tags", "categories", "sync_meta", "team_members", "held_links", "held_tags"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE user_id = ?").arg(QLatin1String(table)), deleted), 0)
            << table;
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM workspaces WHERE owner_id = ?1 OR id = ?1"), deleted), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM workspaces WHERE id = '") + personal + u'\''), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links WHERE workspace_id = '") + personal + u'\''), 0);
    // No stored file of it; the speech cache is empty.
    EXPECT_FALSE(QFileInfo::exists(absolute(image)));
    EXPECT_FALSE(QFileInfo::exists(absolute(document)));
    EXPECT_EQ(filesUnder(speechDir()), 0);
    // Its keys are gone; the installation's device id and another account's key stay.
    const QMap<QString, QString> keys = fx.storage->values();
    for (const QString& key : {qm::SecureStorageKeys::authAccessToken, qm::SecureStorageKeys::authUserId,
                               qm::SecureStorageKeys::personalWorkspaceId(deleted),
                               qm::SecureStorageKeys::mergeTicketId,
                               qm::SecureStorageKeys::hostedAuthSession})
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
    EXPECT_EQ(keys.value(qm::SecureStorageKeys::deviceId), deviceId);
    EXPECT_TRUE(keys.contains(qm::SecureStorageKeys::personalWorkspaceId(other)));

    // What is not the account's stays: the guest's link, the other account's held link, their files, and the
    // file outside the application's folders.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links WHERE id = ?"), guestLink), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM held_links WHERE link_id = ? AND user_id = '") + other + u'\'',
                    otherLink),
              1);
    EXPECT_TRUE(QFileInfo::exists(absolute(guestFile)));
    EXPECT_TRUE(QFileInfo::exists(absolute(otherFile)));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// The server has deleted the account and so refuses its tokens. Before the device hears of the deletion, or
// while it ends the account's session, a request of the account is refused and so is the refresh it asks
// for. That is the deletion the user asked for, not a sign-out by the server: no notice says "You were
// signed out", and the session ends all the same.
TEST_F(AccountDeletionPurgeTest, ARefreshRefusedWhileTheAccountIsDeletedRaisesNoNotice) {
    const QString second = fx.addHostedUser(QStringLiteral("sam@example.com"), QStringLiteral("Sam Second"));
    const std::pair<QString, QString> cases[] = {{QStringLiteral("/functions/v1/delete-account"), deleted},
                                                 {QStringLiteral("/auth/v1/logout"), second}};
    for (const auto& [window, user] : cases) {
        SCOPED_TRACE(window.toStdString());
        prompter.snackBars.clear();
        ASSERT_TRUE(fx.signInHosted(user));
        ASSERT_TRUE(idle());
        const std::shared_ptr<int> refreshes = qmtest::refreshBeforeAnswering(fx, window);

        deleteFromTheProfile();
        ASSERT_TRUE(idle());

        ASSERT_GE(*refreshes, 1);
        EXPECT_FALSE(fx.hosted->hasUser(user));
        EXPECT_FALSE(fx.container().signedInUserId().has_value());
        EXPECT_FALSE(fx.hostedClient->auth().currentSession());
        EXPECT_FALSE(fx.storage->values().contains(qm::SecureStorageKeys::hostedAuthSession));
        EXPECT_TRUE(fx.until([&] { return fx.container().router().currentLocation() == QStringLiteral("/"); }));
        EXPECT_TRUE(prompter.snackBarTexts().isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
    }
}

// The server refuses the deletion, and meanwhile refuses the session's refresh token too (revoked elsewhere):
// the account stays, and that refusal is the server's news, told as ever.
TEST_F(AccountDeletionPurgeTest, ARefreshRefusedWhileADeletionFailsSaysTheUserWasSignedOut) {
    ASSERT_TRUE(fx.signInHosted(deleted));
    ASSERT_TRUE(idle());
    fx.hosted->setDeleteAccountStatus(500);
    const std::shared_ptr<int> refreshes =
        qmtest::refreshBeforeAnswering(fx, QStringLiteral("/functions/v1/delete-account"), deleted);

    deleteFromTheProfile();
    ASSERT_TRUE(idle());

    ASSERT_GE(*refreshes, 1);
    EXPECT_TRUE(fx.hosted->hasUser(deleted));
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
    EXPECT_EQ(prompter.snackBarTexts().count(QStringLiteral("You were signed out \u2014 sign in again to see your links")),
              1)
        << prompter.snackBarTexts().join('|').toStdString();
}

TEST_F(AccountDeletionPurgeTest, ARefusedDeletionRemovesNothingAndTheUserStaysSignedIn) {
    ASSERT_TRUE(fx.signInHosted(deleted));
    ASSERT_TRUE(idle());
    const QString personal = fx.api.personalWorkspaceId(deleted);
    const QString image = storedImage(QStringLiteral("mine.png"));
    save(deleted, QStringLiteral("https://mine.example/image"), personal, image);
    writeFile(speechDir() + QStringLiteral("/abc/0123.mp3"));
    runTask(fx.storage->write(qm::SecureStorageKeys::personalWorkspaceId(deleted), personal));
    fx.hosted->setDeleteAccountStatus(500);

    deleteFromTheProfile();

    EXPECT_TRUE(fx.hosted->hasUser(deleted));
    EXPECT_EQ(fx.container().signedInUserId(), deleted);
    ASSERT_EQ(prompter.snackBarTexts().size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links WHERE user_id = ?"), deleted), 1);
    EXPECT_TRUE(QFileInfo::exists(absolute(image)));
    EXPECT_EQ(filesUnder(speechDir()), 1);
    EXPECT_TRUE(fx.storage->values().contains(qm::SecureStorageKeys::personalWorkspaceId(deleted)));
}

TEST_F(AccountDeletionPurgeTest, APurgeThatFailsPartlyIsLoggedAndTheUserStillLeavesSignedOut) {
    ASSERT_TRUE(fx.signInHosted(deleted));
    ASSERT_TRUE(idle());
    const QString personal = fx.api.personalWorkspaceId(deleted);
    const QString image = storedImage(QStringLiteral("mine.png"));
    save(deleted, QStringLiteral("https://mine.example/image"), personal, image);
    writeFile(speechDir() + QStringLiteral("/abc/0123.mp3"));
    runTask(fx.storage->write(qm::SecureStorageKeys::personalWorkspaceId(deleted), personal));
    auto vm = profile();
    // Once the sign-out's sequences have ended, the keychain refuses the purge's first read: the step is
    // logged as failed and the user still leaves signed out, with the other steps done.
    bool armed = false;
    qm::AppContainer& container = fx.container();
    QObject::connect(&container.authMigration(), &qm::AuthMigrationObserver::becameIdle, vm.get(), [&] {
        if (!armed && !container.signedInUserId()) {
            armed = true;
            fx.storage->failures().failNext(
                QStringLiteral("read"), std::make_exception_ptr(qm::SecureStorageException::readFailed(
                                            qm::SecureStorageKeys::authUserId, QStringLiteral("locked"))));
        }
    });
    qmtest::LogCapture log;

    vm->deleteAccount();
    ASSERT_TRUE(fx.until([&] { return !vm->deleting(); }));
    runTask(vm->actionFinished());

    EXPECT_TRUE(armed);
    EXPECT_TRUE(log.contains(QStringLiteral("keychain entries failed"))) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(fx.storage->values().contains(qm::SecureStorageKeys::personalWorkspaceId(deleted)));
    EXPECT_TRUE(prompter.snackBarTexts().isEmpty());
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
    EXPECT_TRUE(fx.until([&] { return fx.container().router().currentLocation() == QStringLiteral("/"); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links WHERE user_id = ?"), deleted), 0);
    EXPECT_FALSE(QFileInfo::exists(absolute(image)));
    EXPECT_EQ(filesUnder(speechDir()), 0);
}

// In a team: a link of the account that another member changed and could not send waits for that member
// and stays; a link of the other member that the account changed and never sent goes, and the workspaces the
// purge touched sync in full next time.
TEST_F(AccountDeletionPurgeTest, InATeamAnotherMembersHeldChangeStaysAndTheAccountsOwnHeldChangeGoes) {
    const QString team = fx.api.addTeam(deleted, QStringLiteral("Shared"));
    fx.api.addMember(team, other);
    fx.api.seedLink(QJsonObject{{"id", "team-link-mine"}, {"user_id", deleted}, {"workspace_id", team},
                                {"url", "https://team.example/mine"}, {"title", "Mine"}});
    fx.api.seedLink(QJsonObject{{"id", "team-link-theirs"}, {"user_id", other}, {"workspace_id", team},
                                {"url", "https://team.example/theirs"}, {"title", "Theirs"}});
    const auto edit = [&](const QString& id, const QString& userId) {
        const std::optional<qm::LinkEntity> link = runTask(fx.container().linkRepository().getLinkById(id, userId));
        ASSERT_TRUE(link) << id.toStdString();
        qm::LinkEntity::Fields fields = link->fields();
        fields.title = QStringLiteral("Edited by ") + userId;
        fields.updatedAt = fx.clock.now().toUTC();
        ASSERT_TRUE(runTask(fx.container().linkRepository().updateLink(qm::LinkEntity(std::move(fields)))));
    };
    const auto synced = [&](const QString& id) {
        return fx.until([&] { return count(QStringLiteral("SELECT COUNT(*) FROM links WHERE id = ?"), id) == 1; });
    };

    // The other member changes the account's link and signs out before it is sent: it is held for them.
    ASSERT_TRUE(fx.signInHosted(other));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(synced(QStringLiteral("team-link-mine")));
    edit(QStringLiteral("team-link-mine"), other);
    runTask(fx.hostedClient->auth().signOut());
    ASSERT_TRUE(idle());
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM held_links WHERE link_id = 'team-link-mine' AND user_id = ?"),
                    other),
              1);

    // The account changes the other member's link, and is deleted before it sends it.
    ASSERT_TRUE(fx.signInHosted(deleted));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(synced(QStringLiteral("team-link-theirs")));
    edit(QStringLiteral("team-link-theirs"), deleted);
    deleteFromTheProfile();
    ASSERT_FALSE(fx.container().signedInUserId().has_value());

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM held_links WHERE link_id = 'team-link-mine' AND user_id = ?"),
                    other),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links WHERE id = 'team-link-mine'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links WHERE id = 'team-link-theirs'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM held_links WHERE user_id = ?"), deleted), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_meta WHERE workspace_id = ?"), team), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM team_members WHERE user_id = ?"), deleted), 0);
}

// A stored path that is a symbolic link in the media folder: the link goes, never what it points to (a file
// another account's link still names, or one outside the application's folders).
TEST_F(AccountDeletionPurgeTest, ASymbolicLinkInTheMediaFolderGoesAndItsTargetStays) {
    ASSERT_TRUE(fx.signInHosted(other));
    ASSERT_TRUE(idle());
    const QString otherFile = storedImage(QStringLiteral("other.png"));
    save(other, QStringLiteral("https://other.example/kept"), fx.api.personalWorkspaceId(other), otherFile);
    runTask(fx.hostedClient->auth().signOut());
    ASSERT_TRUE(idle());

    ASSERT_TRUE(fx.signInHosted(deleted));
    ASSERT_TRUE(idle());
    const QString personal = fx.api.personalWorkspaceId(deleted);
    const QString outside = writeFile(qmtest::tempRoot() + QStringLiteral("/elsewhere/keep.txt"));
    const QString toOther = QStringLiteral("media/link-to-other.png");
    const QString toOutside = QStringLiteral("media/link-to-outside.txt");
    ASSERT_TRUE(QFile::link(absolute(otherFile), absolute(toOther)));
    ASSERT_TRUE(QFile::link(outside, absolute(toOutside)));
    save(deleted, QStringLiteral("https://mine.example/one"), personal, toOther);
    save(deleted, QStringLiteral("https://mine.example/two"), personal, toOutside);

    deleteFromTheProfile();
    ASSERT_FALSE(fx.container().signedInUserId().has_value());

    EXPECT_FALSE(QFileInfo(absolute(toOther)).isSymLink());
    EXPECT_FALSE(QFileInfo(absolute(toOutside)).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(absolute(otherFile)));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// The service alone: the guest's id and an empty id purge nothing.
TEST_F(AccountDeletionPurgeTest, TheGuestIsNeverPurged) {
    const QString guestFile = storedImage(QStringLiteral("guest.png"));
    save(qm::kGuestUserId, QStringLiteral("https://guest.example/"), std::nullopt, guestFile);
    writeFile(speechDir() + QStringLiteral("/abc/0123.mp3"));
    for (const QString& id : {QString(qm::kGuestUserId), QString()}) {
        const qm::DeletedAccountPurgeResult result = runTask(fx.container().deletedAccountPurge().purge(id));
        EXPECT_TRUE(result.skipped);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM links WHERE user_id = ?"), qm::kGuestUserId), 1);
    EXPECT_TRUE(QFileInfo::exists(absolute(guestFile)));
    EXPECT_EQ(filesUnder(speechDir()), 1);
}

} // namespace
