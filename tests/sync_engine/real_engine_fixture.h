/*
 * Builds installations that run the real sync services against one fake backend and gives tests
 * the means to drive them and compare both sides. An installation is created on a folder, synced
 * through its engine, and then its rows are read with SQL and held against the server's live
 * links. All installations share the fixture's clocks, user and personal workspace, so advancing
 * the clock moves time for each of them at once.
 */
#pragma once

#include "engine_fixture.h"

#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/unified_device_service.h"
#include "data/remote/media_remote_source.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/differential_sync_service.h"
#include "data/sync/full_sync_service.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_engine_services_impl.h"
#include "data/sync/sync_logger_service.h"

#include <QJsonObject>

#include <memory>
#include <vector>

namespace qmtest {

// Installations with the real sync services against the fixture's fake backend; every installation made
// with makeDevice is closed at the end of the test.
class RealEngineFixture : public SyncEngineFixture {
protected:
    void TearDown() override {
        for (auto& device : m_devices) {
            // The engine goes first because it works on DAOs of this database, which must still be
            // open while the engine exists.
            device->engine.reset();
            runTask(device->db->close());
        }
        m_devices.clear();
        SyncEngineFixture::TearDown();
    }

    // A new installation kept by the fixture.
    EngineDevice& addDevice(const QString& name) {
        // The vector holds pointers, so a reference returned earlier stays valid when later
        // installations make it grow.
        m_devices.push_back(makeDevice(name));
        return *m_devices.back();
    }

    // The caller owns the result and has to reset its engine and close its database, since
    // teardown covers just what is in m_devices. Empty arguments take the fixture's defaults: name
    // "A" gives the folder tempRoot()/device-A. Passing the folder of an earlier installation
    // opens the same database file again, as a restart does.
    std::unique_ptr<EngineDevice> makeDevice(const QString& name, QString root = {}, QString baseUrl = {},
                                             QString accessToken = {}) {
        if (root.isEmpty())
            root = tempRoot() + "/device-" + name;
        if (baseUrl.isEmpty())
            baseUrl = api.baseUrl().toString();
        if (accessToken.isEmpty())
            accessToken = token;
        return makeEngineDevice(EngineDeviceSetup{.name = name,
                                                  .root = root,
                                                  .baseUrl = baseUrl,
                                                  .accessToken = accessToken,
                                                  .userId = kUser,
                                                  .personalWorkspaceId = personal,
                                                  .clock = &clock,
                                                  .waits = &waits,
                                                  .limits = &limits,
                                                  .diag = &diag});
    }

    QStringList select(EngineDevice& device, const QString& sql, qm::SqlArgs args = {}) {
        return rowsOf(*device.db, sql, std::move(args));
    }
    void write(EngineDevice& device, const QString& sql, qm::SqlArgs args) {
        runTask(device.db->execute(sql, std::move(args)));
    }

    // Runs one sync that is not a full one. The checks are non-fatal, so a test goes on after a
    // failed run.
    void sync(EngineDevice& device) {
        drive(device.engine->triggerSync(false));
        const auto& status = device.engine->currentStatus();
        EXPECT_FALSE(status.errorMessage().has_value())
            << device.name.toStdString() << ": " << status.errorMessage().value_or("").toStdString();
        // A phase that failed quietly is a failed run too.
        EXPECT_FALSE(status.syncFailedPhases().has_value() && !status.syncFailedPhases()->isEmpty())
            << device.name.toStdString() << ": failed phases "
            << status.syncFailedPhases().value_or(QStringList()).join(u',').toStdString();
    }

    // "id|title" of every live link on the server whose `key` is `value`, sorted.
    QStringList serverLiveLinksWhere(const char* key, const QString& value) const {
        QStringList live;
        for (const QJsonObject& link : api.state().links) {
            // A link without is_deleted counts as live, because a missing value reads as false.
            if (!link.value("is_deleted").toBool() && link.value(QLatin1String(key)).toString() == value)
                live << link.value("id").toString() + "|" + link.value("title").toString();
        }
        // Sorted so that the list can be compared directly with a sorted local one, whatever order
        // the server keeps.
        live.sort();
        return live;
    }

    std::vector<std::unique_ptr<EngineDevice>> m_devices;
};

} // namespace qmtest
