#pragma once

#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "core/utils/ordered_json_object.h"
#include "data/database/app_database.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/tags_table.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace qmtest {

// A real database file in the test's temporary folder and the fake API on loopback with "user-1" signed in.
class SyncHelpersTest : public ::testing::Test {
public:
    static qm::OrderedJsonObject map(const char* json);

protected:
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override;
    void TearDown() override;

    // A live link row of the user in `workspace`, changed and synced (not pending) `ageSeconds` ago.
    qm::LinksCompanion link(const QString& id, const QString& workspace, qint64 ageSeconds = 3600);
    void insertLink(const qm::LinksCompanion& row);
    // Marks the stored link read as the link screens write it (the whole row, the device's time).
    void markRead(const QString& id);
    void insertTag(const QString& id, const QString& name, const std::optional<QString>& workspace,
                   const QString& user = kUser);
    void tagLink(const QString& linkId, const QString& tagId);
    std::optional<qm::LinkEntry> stored(const QString& id);
    QStringList tagIdsOf(const QString& linkId);
    std::vector<qm::Tag> tags();
    qint64 count(const QString& sql);

    static QString key(const char* method, const QString& path) { return FakeApiBackend::key(method, path); }

    FakeClock clock;
    std::unique_ptr<qm::AppDatabase> db;
    FakeApiBackend api;
    std::shared_ptr<qm::MobileApiClient> client;
    QString personal;
};

} // namespace qmtest
