#pragma once

#include "real_engine_fixture.h"

#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/remote/link_actions_remote_source.h"
#include "data/repositories/link_repository_impl.h"
#include "data/sync/sync_delta_pull.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/value_getter.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_detail_actions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <QtEndian>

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

    Installation& install(const QString& name) {
        EngineDevice& device = addDevice(name);
        auto installation = std::make_unique<Installation>();
        installation->device = &device;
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
    QString newId() {
        if (!m_ids)
            return QUuid::createUuid().toString(QUuid::WithoutBraces);
        std::uniform_int_distribution<quint32> word;
        QByteArray bytes(16, Qt::Uninitialized);
        for (int i = 0; i < 16; i += 4)
            qToBigEndian(word(*m_ids), bytes.data() + i);
        bytes[6] = char((bytes[6] & 0x0f) | 0x40);
        bytes[8] = char((bytes[8] & 0x3f) | 0x80);
        return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
    }
    void seedIds(quint32 seed) { m_ids.emplace(seed); }

    // --- the application's writes -------------------------------------------------------------------
    QString save(Installation& at, const QString& title) { return saveTo(at, kUser, personal, title); }
    QString saveTo(Installation& at, const QString& userId, const QString& workspaceId, const QString& title) {
        qm::LinkEntity::Fields fields;
        fields.id = newId();
        fields.userId = userId;
        fields.workspaceId = workspaceId;
        fields.url = QStringLiteral("https://example.test/") + fields.id;
        fields.title = title;
        fields.sourceType = QStringLiteral("manual");
        fields.createdAt = clock.now().toUTC();
        fields.updatedAt = fields.createdAt;
        fields.aiProcessingState = QStringLiteral("none");
        return runTask(at.links->saveLink(qm::LinkEntity(std::move(fields))));
    }
    // As the link screens do it: read the link, change it, write it back with the device's time.
    static QCoro::Task<bool> changeTask(qm::LinkRepositoryImpl* links, const qm::Clock* clock, QString id,
                                        qm::LinkEntity::CopyWith changes) {
        const std::optional<qm::LinkEntity> link = co_await links->getLinkById(id, kUser);
        if (!link)
            co_return false;
        changes.updatedAt = clock->now().toUTC();
        qm::LinkEntity changed = link->copyWith(changes);
        co_return co_await links->updateLink(std::move(changed));
    }
    void change(Installation& at, const QString& id, qm::LinkEntity::CopyWith changes) {
        ASSERT_TRUE(runTask(changeTask(at.links.get(), &clock, id, std::move(changes))));
    }
    void rename(Installation& at, const QString& id, const QString& title) {
        change(at, id, {.title = title});
    }
    QCoro::Task<bool> favouriteTask(Installation& at, const QString& id, bool on) {
        return changeTask(at.links.get(), &clock, id, {.isFavorite = on});
    }
    void favourite(Installation& at, const QString& id, bool on) { change(at, id, {.isFavorite = on}); }
    void markRead(Installation& at, const QString& id) {
        change(at, id, {.isRead = true, .readAt = qm::valueGetter<QDateTime>(clock.now().toUTC())});
    }
    void markUnread(Installation& at, const QString& id) {
        change(at, id, {.isRead = false, .readAt = qm::valueGetter<QDateTime>(std::nullopt)});
    }
    void remove(Installation& at, const QString& id) { runTask(at.links->deleteLink(id, kUser)); }
    // As the link's detail screen does it: relabel locally, then tell the server, which may refuse or be away.
    void relabel(Installation& at, const QString& id, const QString& language) {
        qm::CurrentUser user;
        user.setId(kUser);
        qm::LinkDetailActionsNotifier actions(id, *at.linksWithServer, user, clock, qm::LinkDetailServices{});
        runTask(actions.setContentLanguage(language));
        EXPECT_NE(actions.status(), qm::LinkDetailActionsNotifier::Status::error) << "relabelling " << id.toStdString();
    }

    // --- runs ------------------------------------------------------------------------------------------
    // A run that must succeed whole: no error and no failed phase.
    void sync(Installation& at) { runChecked(at, false); }
    void fullSync(Installation& at) { runChecked(at, true); }
    void runChecked(Installation& at, bool full) {
        drive(at.device->engine->triggerSync(full));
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

    // Until the connection is dropped (and the faults cleared), the server takes every link push, but its
    // answer never comes back, as when the connection drops or the application is killed after sending.
    QMetaObject::Connection loseLinkPushAnswers() {
        api.setStickyFault(FakeApiBackend::key("POST", "/links/batch"), FakeFault::status(503));
        return onRequest(QStringLiteral("POST"), QStringLiteral("/links/batch"), [this] { applyLoggedPush(); });
    }

    // What the batch route does with the records of the request being logged (without its collision check).
    void applyLoggedPush() {
        const std::optional<FakeLoggedRequest> push = api.lastRequestTo(FakeApiBackend::key("POST", "/links/batch"));
        if (!push)
            return;
        for (const QJsonValue& value : push->json().toObject().value("records").toArray()) {
            QJsonObject record = value.toObject();
            const QString id = record.value("id").toString();
            if (id.isEmpty())
                continue;
            QJsonObject row = api.link(id);
            const QJsonValue createdAt = row.value("created_at");
            for (auto it = record.begin(); it != record.end(); ++it)
                row.insert(it.key(), it.value());
            if (!createdAt.isUndefined())
                row.insert("created_at", createdAt);
            row.remove("updated_at");
            api.seedLink(row);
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
    std::optional<std::mt19937> m_ids;
};

} // namespace qmtest
