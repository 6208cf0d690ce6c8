/*
 * Gives a test its own database file and the helpers that fill and read it. SetUp opens the
 * database under the temporary root and TearDown closes it, so the seeding calls in between can
 * rely on an open connection. The seeding helpers build a typed row and insert it straight through
 * the table layer, bypassing the data access objects under test. The helpers block in runTask
 * until their coroutine has finished, so a test can write them as plain sequential steps.
 */
#include "dao_test_fixture.h"

#include "data/database/tables/categories_table.h"
#include "data/database/tables/link_tags_table.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/tags_table.h"
#include "support/run_task.h"
#include "support/sql_rows.h"
#include "support/temp_environment.h"

#include <QEventLoop>
#include <QTimer>

namespace qmtest {

void DaoTest::SetUp() {
    const QString path = tempRoot() + QStringLiteral("/quillmere.db");
    // The lambda holds its own copy of path, so it stays usable after SetUp has returned.
    m_db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
    runTask(m_db->open());
}

void DaoTest::TearDown() {
    // GoogleTest runs TearDown even when SetUp failed, and then there may be no database to close.
    if (m_db)
        runTask(m_db->close());
    m_db.reset();
}

void DaoTest::addLink(const QString& id, const QString& userId, const std::optional<QString>& workspaceId,
                      bool deleted, const std::optional<QString>& categoryId) {
    qm::LinksCompanion row;
    row.id = id;
    row.userId = userId;
    row.workspaceId = qm::Value<QString>::fromOptional(workspaceId);
    row.title = QStringLiteral("Link ") + id;
    row.isDeleted = deleted;
    row.categoryId = qm::Value<QString>::fromOptional(categoryId);
    runTask(m_db->tables().insert(*m_db, row));
}

void DaoTest::addTag(const QString& id, const QString& name, const QString& userId,
                     const std::optional<QString>& workspaceId, bool deleted) {
    qm::TagsCompanion row = qm::TagsCompanion::insert(name);
    row.id = id;
    row.userId = userId;
    row.workspaceId = qm::Value<QString>::fromOptional(workspaceId);
    row.isDeleted = deleted;
    runTask(m_db->tables().insert(*m_db, row));
}

void DaoTest::addCategory(const QString& id, const QString& name, const QString& userId,
                          const std::optional<QString>& workspaceId, qint64 sortOrder, bool deleted) {
    qm::CategoriesCompanion row = qm::CategoriesCompanion::insert(name);
    row.id = id;
    row.userId = userId;
    row.workspaceId = qm::Value<QString>::fromOptional(workspaceId);
    row.sortOrder = sortOrder;
    row.isDeleted = deleted;
    runTask(m_db->tables().insert(*m_db, row));
}

void DaoTest::attach(const QString& linkId, const QString& tagId) {
    runTask(m_db->tables().insert(*m_db, qm::LinkTagsCompanion::insert(linkId, tagId)));
}

QStringList DaoTest::rows(const QString& sql) {
    return sqlRowsAsText(runTask(m_db->select(sql)));
}


void settle(qm::Database& db) {
    // One round trip lets one turn of queued work finish; three leave room for work that queues
    // more.
    for (int i = 0; i < 3; ++i)
        runTask(db.select(QStringLiteral("SELECT 1")));
}

} // namespace qmtest
