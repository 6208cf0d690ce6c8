#pragma once

#include "real_engine_fixture.h"
#include "simulation/app_writes.h"

#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/remote/link_actions_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_sync_remote_source.h"
#include "data/repositories/link_repository_impl.h"
#include "data/repositories/sync_repository_impl.h"
#include "data/sync/guest_migration_service.h"
#include "data/sync/sync_delta_pull.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/value_getter.h"

#include <QJsonArray>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace qmtest {

// Installations whose links change only through the link repository the screens call, synced only
// through their sync engine. The server clock stands `skew` seconds ahead of the devices' clock.
class AppWriteSyncFixture : public RealEngineFixture {
protected:
    struct Installation {
        EngineDevice* device = nullptr;
        std::unique_ptr<qm::LinkRepositoryImpl> links;
        std::unique_ptr<qm::LinkRepositoryImpl> linksWithServer; // with the server's link actions
        std::unique_ptr<qm::GuestMigrationService> migration;
        std::unique_ptr<qm::SyncRepositoryImpl> sync; // the immediate push of one link after a save
        QString root;                                 // its folder, with the database file
    };

    void SetUp() override {
        RealEngineFixture::SetUp();
        qm::SyncDeltaPull::resetForTesting();
        api.setNow(clock.now());
    }
    void TearDown() override {
        m_installations.clear();
        qm::SyncDeltaPull::resetForTesting();
        RealEngineFixture::TearDown();
    }

    // A new installation, or with `root` one that opens the database file found there.
    Installation& install(const QString& name, QString root = {}) {
        if (root.isEmpty())
            root = tempRoot() + "/device-" + name;
        m_devices.push_back(makeDevice(name, root));
        EngineDevice& device = *m_devices.back();
        auto installation = std::make_unique<Installation>();
        installation->device = &device;
        installation->root = root;
        device.connectivity->reportTransport(true);
        installation->migration = std::make_unique<qm::GuestMigrationService>(*device.db, qm::kGuestUserId);
        installation->sync = std::make_unique<qm::SyncRepositoryImpl>(
            *device.engine, std::make_shared<qm::MobileSyncRemoteSourceImpl>(device.client),
            std::make_shared<qm::MobileLinkRemoteSourceImpl>(device.client), *device.connectivity,
            *installation->migration, *device.db, device.auth, device.storage);
        // The session and the signed-in user change together, as the hosted client's do.
        installation->sync->setSignedInCheck([auth = &device.auth](const QString& userId) { return auth->userId == userId; });
        installation->links = std::make_unique<qm::LinkRepositoryImpl>(qm::LinkRepositoryImpl::Collaborators{
            device.db->linksDao(), device.db->tagsDao(), clock});
        installation->linksWithServer = std::make_unique<qm::LinkRepositoryImpl>(qm::LinkRepositoryImpl::Collaborators{
            .links = device.db->linksDao(),
            .tags = device.db->tagsDao(),
            .clock = clock,
            .remote = std::make_shared<qm::MobileLinkActionsRemoteSource>(device.client)});
        m_installations.push_back(std::move(installation));
        return *m_installations.back();
    }

    void tick(int seconds) {
        clock.advance(std::chrono::seconds(seconds));
        api.setNow(clock.now().addSecs(m_skew));
    }
    void setSkew(int serverAheadSeconds) {
        m_skew = serverAheadSeconds;
        api.setNow(clock.now().addSecs(m_skew));
    }
    void useDelta(bool on) {
        api.setDeltaMode(on ? FakeApiBackend::DeltaMode::Normal : FakeApiBackend::DeltaMode::NotFound);
        qm::SyncDeltaPull::resetForTesting();
    }

    // Ids of new links and tags: random unless a test seeds them, so a seeded run replays exactly.
    QString newId() { return m_ids ? appwrites::seededId(*m_ids) : QUuid::createUuid().toString(QUuid::WithoutBraces); }
    void seedIds(quint32 seed) { m_ids.emplace(seed); }

    // --- the application's writes -------------------------------------------------------------------
    QString save(Installation& at, const QString& title) { return saveTo(at, kUser, personal, title); }
    QString saveTo(Installation& at, const QString& userId, const QString& workspaceId, const QString& title) {
        return appwrites::save(*at.links, clock, newId(), userId, workspaceId, title);
    }
    void change(Installation& at, const QString& id, qm::LinkEntity::CopyWith changes) {
        ASSERT_TRUE(runTask(appwrites::change(at.links.get(), &clock, kUser, id, std::move(changes))));
    }
    void rename(Installation& at, const QString& id, const QString& title) {
        change(at, id, {.title = title});
    }
    QCoro::Task<bool> favouriteTask(Installation& at, const QString& id, bool on) {
        return appwrites::change(at.links.get(), &clock, kUser, id, {.isFavorite = on});
    }
    void favourite(Installation& at, const QString& id, bool on) { change(at, id, {.isFavorite = on}); }
    void markRead(Installation& at, const QString& id) { change(at, id, appwrites::readMark(true, clock)); }
    void markUnread(Installation& at, const QString& id) { change(at, id, appwrites::readMark(false, clock)); }
    void remove(Installation& at, const QString& id) { runTask(at.links->deleteLink(id, kUser)); }
    void relabel(Installation& at, const QString& id, const QString& language) {
        EXPECT_TRUE(appwrites::relabel(*at.linksWithServer, clock, kUser, id, language))
            << "relabelling " << id.toStdString();
    }

    // As the editor does right after a save: the link alone to the server. True when it got there.
    bool push(Installation& at, const QString& id) {
        return drive(at.sync->pushLinkToRemoteIfOnline(id));
    }

    // The installation's database files as they stand now, copied to a new folder, as a process killed at
    // this moment leaves them; returns that folder, for install(name, folder).
    QString snapshot(Installation& at) {
        const QString root = tempRoot() + "/snapshot-" + QString::number(++m_snapshots);
        QDir().mkpath(root + "/docs");
        for (const char* suffix : {"", "-wal"}) {
            const QString from = at.root + "/quillmere.db" + suffix;
            if (QFile::exists(from)) {
                EXPECT_TRUE(QFile::copy(from, root + "/quillmere.db" + suffix)) << from.toStdString();
            }
        }
        return root;
    }

    // --- runs ------------------------------------------------------------------------------------------
    // A run that must succeed whole: no error and no failed phase.
    void sync(Installation& at) { runChecked(at, false); }
    void fullSync(Installation& at) { runChecked(at, true); }
    void runChecked(Installation& at, bool full) {
        runChecked(at, full ? qm::SyncEngine::FullSync::everything : qm::SyncEngine::FullSync::no);
    }
    void runChecked(Installation& at, qm::SyncEngine::FullSync pull) {
        drive(at.device->engine->triggerSync(pull));
        const auto& status = at.device->engine->currentStatus();
        EXPECT_FALSE(status.errorMessage().has_value())
            << at.device->name.toStdString() << ": " << status.errorMessage().value_or("").toStdString();
        EXPECT_FALSE(status.syncFailedPhases().has_value() && !status.syncFailedPhases()->isEmpty())
            << at.device->name.toStdString() << ": failed phases "
            << status.syncFailedPhases().value_or(QStringList()).join(u',').toStdString();
    }

    // Calls `action` when a request of that method and route reaches the server (before it is answered).
    QMetaObject::Connection onRequest(const QString& method, const QString& route, std::function<void()> action) {
        return QObject::connect(&api, &FakeHttpServer::requestLogged, &api,
                                [method, route, action](const FakeLoggedRequest& request) {
                                    if (request.method == method && request.path.endsWith(route))
                                        action();
                                });
    }

    QMetaObject::Connection loseLinkPushAnswers() { return appwrites::loseLinkPushAnswers(api); }

    // Calls `run` (a run of `at`), during which the link's favourite is set to `want` once `delay` statements
    // of the database have passed after the first request that `last` matches (the last one before the run
    // lays the server's links over the rows). Each delay lands the favourite at a different moment among the
    // run's reads and writes.
    void runFavouritingMeanwhile(Installation& at, const QString& id, bool want, int delay,
                                 const std::function<bool(const FakeLoggedRequest&)>& last,
                                 const std::function<void()>& run) {
        qm::AppDatabase* db = at.device->db.get();
        std::optional<QCoro::Task<bool>> edit;
        const auto later = [this, db, delay, &at, id, want]() -> QCoro::Task<bool> {
            for (int i = 0; i < delay; ++i)
                co_await db->select(QStringLiteral("SELECT 1"));
            co_return co_await favouriteTask(at, id, want);
        };
        const QMetaObject::Connection hook =
            QObject::connect(&api, &FakeHttpServer::requestLogged, &api, [&](const FakeLoggedRequest& request) {
                if (!edit && last(request))
                    edit.emplace(later());
            });
        run();
        QObject::disconnect(hook);
        ASSERT_TRUE(edit.has_value());
        EXPECT_TRUE(runTask(std::move(*edit)));
    }

    // A saves a link and both installations sync. Then, for each delay, A renames the link and syncs, and B
    // runs `runMeanwhile(b, id, want, delay)` (a run of B during which the link's favourite is set to `want`,
    // as runFavouritingMeanwhile does) and favourites it again after the run. The rename stands, and the
    // favourite made after the run, on a row that has the rename, reaches the server: the row is neither
    // written back as it was read nor left waiting at the rename's version without it.
    void expectARenameLaidOverAnEditStands(
        const std::function<void(Installation&, const QString&, bool, int)>& runMeanwhile) {
        Installation& a = install(QStringLiteral("A"));
        Installation& b = install(QStringLiteral("B"));
        const QString id = save(a, QStringLiteral("Saved"));
        sync(a);
        sync(b);
        for (int delay = 0; delay <= 16; ++delay) {
            SCOPED_TRACE("delay " + std::to_string(delay));
            tick(5);
            const QString renamed = QStringLiteral("Renamed on A, %1").arg(delay);
            rename(a, id, renamed);
            sync(a);
            tick(5);
            ASSERT_NO_FATAL_FAILURE(runMeanwhile(b, id, !link(b, id)->isFavorite(), delay));
            tick(5);
            const bool afterRun = !link(b, id)->isFavorite();
            favourite(b, id, afterRun);
            tick(5);
            sync(b);
            EXPECT_EQ(serverLink(id).value("title").toString(), renamed)
                << "the row as this installation read it went over the rename";
            EXPECT_EQ(serverLink(id).value("is_favorite").toBool(), afterRun)
                << "the favourite made after the run was lost";
            EXPECT_EQ(link(b, id)->title(), renamed);
            EXPECT_EQ(link(b, id)->isFavorite(), afterRun);
            EXPECT_TRUE(link(b, id)->syncedAt().has_value());
            sync(a);
        }
    }

    // --- what the sides hold ------------------------------------------------------------------------
    std::optional<qm::LinkEntity> link(Installation& at, const QString& id) {
        return runTask(at.links->getLinkById(id, kUser));
    }
    QJsonObject serverLink(const QString& id) const { return api.link(id); }
    bool serverReadState(const QString& id) const {
        return api.state().linkUserState.value(kUser + u'/' + id).value("is_read").toBool();
    }

    std::vector<std::unique_ptr<Installation>> m_installations;
    int m_skew = 0;
    int m_snapshots = 0;
    std::optional<std::mt19937> m_ids;
};

} // namespace qmtest
