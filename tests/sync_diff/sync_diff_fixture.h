#pragma once

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "data/database/app_database.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/tags_table.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/drive_through_faults.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace qm {
class MediaFileResolver;
class MobileCategoryRemoteSource;
class MobileLinkRemoteSource;
class MobileLinkUserStateRemoteSource;
class MobileTagRemoteSource;
class SoftDeleteSync;
} // namespace qm

namespace qmtest {

// The fake API on loopback with "user-1" signed in, a real database file whose clock is the device clock,
// the remote sources over one mobile API client, and the tombstone sync. The server clock runs `skew`
// ahead of the device clock (negative: behind); tick() moves both.
class SyncDiffFixture : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override;
    void TearDown() override;

    // Moves the device clock and the server clock together.
    void tick(std::chrono::seconds by);
    void setSkew(std::chrono::seconds skew);

    // Runs a task to completion, moving the retry clock on whenever a retry waits.
    template <typename T> T drive(QCoro::Task<T> task) {
        return driveThroughFaults(std::move(task), api, waits, limits);
    }
    void driveVoid(QCoro::Task<void> task);

    // --- local rows ---
    // A live link of the workspace, synced at `syncedAt` (null: never), changed at `updatedAt`.
    void insertLocalLink(const QString& id, const QDateTime& updatedAt, std::optional<QDateTime> syncedAt,
                         const QString& title = {}, qint64 version = 1);
    std::optional<qm::LinkEntry> localLink(const QString& id);
    std::optional<qm::Tag> localTag(const QString& id);
    qint64 count(const QString& sql);
    void exec(const QString& sql, qm::SqlArgs args = {});

    // --- server rows ---
    QJsonObject remoteLink(const QString& id, const QString& title, qint64 version = 1) const;

    FakeApiBackend api;
    FakeClock device;
    FakeClock waits;  // retry waits
    FakeClock limits; // connect and receive time-outs
    std::chrono::seconds skew{0};
    std::unique_ptr<qm::LocalDevDiagLog> diag;
    std::unique_ptr<qm::AppDatabase> db;
    std::shared_ptr<qm::MobileApiClient> client;
    std::shared_ptr<qm::MobileLinkRemoteSource> linkSource;
    std::shared_ptr<qm::MobileTagRemoteSource> tagSource;
    std::shared_ptr<qm::MobileLinkUserStateRemoteSource> userStateSource;
    std::shared_ptr<qm::MobileCategoryRemoteSource> categorySource;
    std::shared_ptr<qm::MediaFileResolver> media;
    std::shared_ptr<qm::SoftDeleteSync> softDeletes;
    QString workspace;
    QString documents;
};

} // namespace qmtest
