// Tag resolution over the real tags table: the in-memory fake folds case in C++ on both sides, so only
// the database shows whether the stored side is folded the same way as the names the resolution keys.

#include "domain/usecases/tag_category_resolution.h"

#include "core/errors/app_exception.h"
#include "core/errors/rethrow_wrapped.h"
#include "data/database/app_database.h"
#include "data/database/daos/tags_dao.h"
#include "data/mappers/tag_mapper.h"
#include "domain/repositories/tag_repository.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qm;

namespace {

const QString kUser = QStringLiteral("user-1");
const QString kTeam = QStringLiteral("team-1");

// The two operations the resolution uses, over the tags data-access object, with the repository's
// error wrapping. Everything else is out of this test's reach.
class DaoTagRepository final : public TagRepository {
public:
    // Keeps only a reference, so the data-access object must outlive this adapter.
    explicit DaoTagRepository(TagsDao& dao) : m_dao(dao) {}

    QCoro::Task<QString> save(TagEntity tag) override {
        // Binding the reference locally keeps it in the coroutine frame, so the rest of the body
        // does not go through this.
        TagsDao& dao = m_dao;
        try {
            // The await has to sit inside the try block, because a failure of the awaited task is
            // rethrown at that point and would otherwise leave unwrapped. The id returned may be
            // that of a revived row and not the one in the tag passed in.
            co_return co_await dao.insertOrReviveTag(TagMapper::toCompanion(tag));
        } catch (...) {
            rethrowWrapped<DatabaseException>(QStringLiteral("Failed to save tag"));
        }
    }
    QCoro::Task<QList<TagEntity>> searchTags(QString query, QString userId, bool includeNullWorkspace,
                                             std::optional<QString> workspaceId) override {
        TagsDao& dao = m_dao;
        try {
            // The data-access object takes the workspace before the flag, the reverse of this
            // method's own parameters.
            const std::vector<Tag> rows =
                co_await dao.searchTags(query, userId, workspaceId, includeNullWorkspace);
            co_return TagMapper::toEntities(rows);
        } catch (...) {
            rethrowWrapped<DatabaseException>(QStringLiteral("Failed to search tags"));
        }
    }

    // These are plain functions and not coroutines, so they throw at the call itself instead of
    // returning a failed task. A resolver that began to use one of them would fail these tests at
    // once.
    QCoro::Task<std::optional<TagEntity>> findByName(QString, QString) override { throw unused(); }
    std::shared_ptr<Watch<QList<TagEntity>>> watchAll(bool, QString) override { throw unused(); }
    QCoro::Task<QList<TagEntity>> getByLinkId(QString) override { throw unused(); }
    QCoro::Task<bool> linkHasTag(QString, QString) override { throw unused(); }
    QCoro::Task<void> addTagToLink(QString, QString) override { throw unused(); }
    QCoro::Task<void> removeTagFromLink(QString, QString) override { throw unused(); }
    QCoro::Task<void> setTagsForLink(QString, QStringList) override { throw unused(); }

private:
    static std::logic_error unused() { return std::logic_error("not used by tag resolution"); }

    TagsDao& m_dao;
};

class TagResolutionDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = qmtest::tempRoot() + QStringLiteral("/quillmere.db");
        // The callback captures the path by value, since the local variable is gone once SetUp
        // returns.
        db = std::make_unique<AppDatabase>([path] { return path; }, clock);
        qmtest::runTask(db->open());
    }
    void TearDown() override { qmtest::runTask(db->close()); }

    QStringList resolve(QStringList names, std::optional<QString> workspaceId, bool includeNullWorkspace) {
        // A new adapter for each call is enough, because the tags live in the database. It stays
        // in scope until runTask has finished the task that refers to it.
        DaoTagRepository tags(db->tagsDao());
        return qmtest::runTask(resolveOrCreateTagIds(std::move(names), tags, kUser, std::move(workspaceId),
                                                     includeNullWorkspace, clock));
    }
    QStringList storedNames() {
        // Ordering by rowid gives the names in the order they were inserted, so they can be
        // compared directly with the list that was typed. There is no filter, so an extra row in
        // any scope would show up.
        const SqlResult result =
            qmtest::runTask(db->select(QStringLiteral("SELECT name FROM tags ORDER BY rowid")));
        QStringList names;
        for (size_t i = 0; i < result.rowCount(); ++i)
            names << readText(result.at(i, 0));
        return names;
    }

    // Declared before db, which is given this clock. Members are destroyed in reverse order, so
    // the clock outlives the database.
    qmtest::FakeClock clock;
    std::unique_ptr<AppDatabase> db;
};

} // namespace

TEST_F(TagResolutionDatabaseTest, NamesWithCapitalsOutsideAsciiResolveToTheSameTagEveryTime) {
    struct Case {
        const char* scope;
        std::optional<QString> workspaceId;
        bool includeNullWorkspace;
    };
    const Case cases[] = {
        {"team workspace", kTeam, false},
        {"personal space with tags without a workspace", kUser, true},
        {"no workspace", std::nullopt, false},
    };
    // SQLite's built-in lower() and LIKE fold only ASCII letters. lower('ÉLYSÉE') gives "ÉlysÉe",
    // which does not equal the "élysée" that full Unicode folding produces, so a search relying on
    // it would miss the stored tag.
    const QStringList first{QStringLiteral("Москва"), QStringLiteral("Über"), QStringLiteral("ÉLYSÉE")};
    const QStringList again{QStringLiteral("Москва"), QStringLiteral("Über"), QStringLiteral("élysée")};
    const QStringList otherCases{QStringLiteral("МОСКВА"), QStringLiteral("über"), QStringLiteral("Élysée")};
    for (const Case& c : cases) {
        // Rows left from an earlier scope would spoil the next one. The last case has no workspace
        // and matches any of the user's tags, so it would reuse the team's tags and create
        // nothing.
        qmtest::runTask(db->execute(QStringLiteral("DELETE FROM tags")));
        QStringList created;
        // The lists are declared outside the macro so that they can be used after it. A mismatch
        // in folding can surface as an exception: the search misses the tag, the save hits the
        // unique key, and the repeated search misses it again.
        ASSERT_NO_THROW(created = resolve(first, c.workspaceId, c.includeNullWorkspace)) << c.scope;
        ASSERT_EQ(created.size(), 3) << c.scope;
        QStringList second, third;
        ASSERT_NO_THROW(second = resolve(again, c.workspaceId, c.includeNullWorkspace)) << c.scope;
        ASSERT_NO_THROW(third = resolve(otherCases, c.workspaceId, c.includeNullWorkspace)) << c.scope;
        EXPECT_EQ(second, created) << c.scope;
        EXPECT_EQ(third, created) << c.scope;
        EXPECT_EQ(storedNames(), first) << c.scope; // one tag each, stored as first typed
    }
}
