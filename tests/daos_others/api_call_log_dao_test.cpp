/*
 * Checks that the API call log of one link is read completely and newest first, and that the DAOs
 * expose their tables and database. Entries are written with raw SQL and read back through the
 * DAO, then mapped to an entity.
 */
#include "dao_test_fixture.h"

#include "data/database/daos/api_call_log_dao.h"
#include "data/database/daos/devices_dao.h"
#include "data/mappers/api_call_log_mapper.h"
#include "support/run_task.h"

using namespace qmtest;

namespace {

class ApiCallLogDaoTest : public DaoTest {
protected:
    // Bypasses the DAO so that the creation time can be chosen freely; the columns not passed in
    // get fixed values, which the assertions below rely on.
    void addEntry(const QString& id, const QString& linkId, qint64 createdAtSecs) {
        runTask(database().execute(
            QStringLiteral(
                "INSERT INTO api_call_log (id, link_id, transaction_id, call_type, state, created_at, "
                "error_message) VALUES (?, ?, 'tx', 'summarize', 'done', ?, 'boom')"),
            qm::sqlArgs(id, linkId, createdAtSecs)));
    }
};

} // namespace

TEST_F(ApiCallLogDaoTest, LogsOfALinkComeNewestFirst) {
    qm::ApiCallLogDao& dao = database().apiCallLogDao();
    EXPECT_TRUE(runTask(dao.getLogsByLinkId(QStringLiteral("L1"))).empty());

    addLink(QStringLiteral("L1"), QStringLiteral("u"), std::nullopt);
    addLink(QStringLiteral("L2"), QStringLiteral("u"), std::nullopt);
    // Inserted as 100, 300, 200, so neither insertion order nor its reverse gives the expected
    // order. The entry of L2 is the newest and would come first if the link filter failed.
    addEntry(QStringLiteral("old"), QStringLiteral("L1"), 100);
    addEntry(QStringLiteral("new"), QStringLiteral("L1"), 300);
    addEntry(QStringLiteral("mid"), QStringLiteral("L1"), 200);
    addEntry(QStringLiteral("other"), QStringLiteral("L2"), 400);

    const auto rows = runTask(dao.getLogsByLinkId(QStringLiteral("L1")));
    QStringList ids;
    for (const auto& row : rows)
        ids << row.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("new"), QStringLiteral("mid"), QStringLiteral("old")}));
    EXPECT_EQ(rows.front().errorMessage, QStringLiteral("boom")); // whole rows are read

    const qm::ApiCallLogEntity entity = qm::ApiCallLogMapper::toEntity(rows.front());
    EXPECT_EQ(entity.toString(),
              QStringLiteral("ApiCallLogEntity(id: new, linkId: L1, callType: summarize, state: done)"));
}

TEST_F(ApiCallLogDaoTest, DevicesDaoExposesItsTable) {
    EXPECT_EQ(database().devicesDao().devices().name, QStringLiteral("devices"));
    EXPECT_EQ(database().apiCallLogDao().apiCallLog().name, QStringLiteral("api_call_log"));
    // Compares addresses: the DAO must refer to this very database object, not to a copy.
    EXPECT_EQ(&database().devicesDao().attachedDatabase(), &database());
}
