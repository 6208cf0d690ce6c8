#pragma once

#include "support/watch_wait.h"

#include "data/database/app_database.h"
#include "data/database/connection/watched_query.h"
#include "support/fake_clock.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qmtest {

// A real database file in the test's temporary folder, with small seeding and reading helpers.
class DaoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    qm::AppDatabase& database() { return *m_db; }

    // Rows written through the typed layer; every other column takes its default.
    void addLink(const QString& id, const QString& userId, const std::optional<QString>& workspaceId,
                 bool deleted = false, const std::optional<QString>& categoryId = std::nullopt);
    void addTag(const QString& id, const QString& name, const QString& userId,
                const std::optional<QString>& workspaceId, bool deleted = false);
    void addCategory(const QString& id, const QString& name, const QString& userId,
                     const std::optional<QString>& workspaceId, qint64 sortOrder, bool deleted = false);
    void attach(const QString& linkId, const QString& tagId);

    // Each row of a query as "a|b|c" (NULL as "NULL").
    QStringList rows(const QString& sql);
    QString value(const QString& sql) { return rows(sql).value(0); }

    FakeClock clock;

private:
    std::unique_ptr<qm::AppDatabase> m_db;
};

// Lets queued statements and change notifications run, by round trips through the connection.
void settle(qm::Database& db);

} // namespace qmtest
