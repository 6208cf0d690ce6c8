/*
 * Checks how rows from the server are prepared before they are stored. References to categories or
 * devices that the database does not hold are turned into null, because the foreign keys would
 * refuse them, and rows get the workspace, and for tags the user, they are synced for. The batch
 * helpers hand back new rows in the same order and leave the caller's alone.
 */
#include "data/database/app_database.h"
#include "data/database/tables/categories_table.h"
#include "data/database/tables/devices_table.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "data/sync/sync_workspace_scope.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using qmtest::runTask;

namespace {

Value<QString> text(const char* value) {
    return Value<QString>(QString::fromUtf8(value));
}

// A real database holding categories c-known (in a team workspace, deleted) and c-personal, and device
// d-known.
class RemoteRowSanitizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = qmtest::tempRoot() + QStringLiteral("/quillmere.db");
        m_db = std::make_unique<AppDatabase>([path] { return path; }, clock);
        runTask(m_db->open());
        CategoriesCompanion deleted = CategoriesCompanion::insert(QStringLiteral("Old"));
        deleted.id = QStringLiteral("c-known");
        deleted.workspaceId = QStringLiteral("team");
        // Deleted here is just a flag: the row still exists, so a foreign key can point at it and
        // its id has to count as known.
        deleted.isDeleted = true;
        runTask(m_db->tables().insert(*m_db, deleted));
        CategoriesCompanion personal = CategoriesCompanion::insert(QStringLiteral("Mine"));
        personal.id = QStringLiteral("c-personal");
        runTask(m_db->tables().insert(*m_db, personal));
        DevicesCompanion device;
        device.id = QStringLiteral("d-known");
        runTask(m_db->tables().insert(*m_db, device));
    }
    void TearDown() override { runTask(m_db->close()); }

    AppDatabase& db() { return *m_db; }

    // Declared before the database that uses it, so it is destroyed after it.
    qmtest::FakeClock clock;

private:
    std::unique_ptr<AppDatabase> m_db;
};

// Takes Value rather than plain strings so that a case can pass an absent field as well as a null
// one.
LinksCompanion link(Value<QString> category, Value<QString> device) {
    LinksCompanion row;
    row.id = QStringLiteral("l");
    row.title = QStringLiteral("T");
    row.categoryId = std::move(category);
    row.createdByDeviceId = std::move(device);
    return row;
}

} // namespace

// The set must include c-known although it is marked deleted; otherwise links in that category
// would lose their reference.
TEST_F(RemoteRowSanitizeTest, LoadsEveryIdOfBothTables) {
    EXPECT_EQ(runTask(loadKnownCategoryIds(db())), (QSet<QString>{"c-known", "c-personal"}));
    EXPECT_EQ(runTask(loadKnownDeviceIds(db())), (QSet<QString>{"d-known"}));
}

// Known ids stay, unknown ones become null, and null stays null. An absent field has to stay
// absent rather than turn into null, because the two are different states of a companion: not
// given, and given as empty.
TEST_F(RemoteRowSanitizeTest, LinkReferencesToUnknownRowsBecomeNull) {
    struct Case {
        Value<QString> category;
        Value<QString> device;
        Value<QString> expectedCategory;
        Value<QString> expectedDevice;
    };
    const Case cases[] = {
        {text("c-known"), text("d-known"), text("c-known"), text("d-known")},
        {text("c-gone"), text("d-gone"), Value<QString>::null(), Value<QString>::null()},
        {Value<QString>::null(), Value<QString>::null(), Value<QString>::null(), Value<QString>::null()},
        {Value<QString>(), Value<QString>(), Value<QString>(), Value<QString>()},
        {text("c-personal"), Value<QString>(), text("c-personal"), Value<QString>()},
    };
    std::vector<LinksCompanion> rows;
    for (const Case& c : cases)
        rows.push_back(link(c.category, c.device));
    const std::vector<LinksCompanion> clean = runTask(sanitizeRemoteLinkCompanions(db(), rows));
    // Stops here on a wrong size, since the loop pairs each cleaned row with its case by position.
    ASSERT_EQ(clean.size(), std::size(cases));
    for (size_t i = 0; i < clean.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clean[i].categoryId, cases[i].expectedCategory);
        EXPECT_EQ(clean[i].createdByDeviceId, cases[i].expectedDevice);
        EXPECT_EQ(clean[i].title, rows[i].title);
    }
    // The cleaned row is writable: the foreign keys accept it.
    EXPECT_NO_THROW(runTask(db().tables().insert(db(), clean[1])));
}

// Tags and categories follow the link rule for their device: d-gone becomes null, d-known stays
// and an absent device stays absent. The category already has a null device and must come back
// equal in every field.
TEST_F(RemoteRowSanitizeTest, TagAndCategoryDevicesBecomeNull) {
    TagsCompanion unknown = TagsCompanion::insert(QStringLiteral("a"));
    unknown.createdByDeviceId = QStringLiteral("d-gone");
    TagsCompanion known = TagsCompanion::insert(QStringLiteral("b"));
    known.createdByDeviceId = QStringLiteral("d-known");
    TagsCompanion absent = TagsCompanion::insert(QStringLiteral("c"));
    const auto tags = runTask(sanitizeRemoteTagCompanions(db(), {unknown, known, absent}));
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_TRUE(tags[0].createdByDeviceId.isNull());
    EXPECT_EQ(tags[0].name, unknown.name);
    EXPECT_EQ(tags[1].createdByDeviceId, text("d-known"));
    EXPECT_TRUE(tags[2].createdByDeviceId.isAbsent());

    CategoriesCompanion catalogue = CategoriesCompanion::insert(QStringLiteral("Science"));
    catalogue.createdByDeviceId = Value<QString>::null();
    const auto categories = runTask(sanitizeRemoteCategoryCompanions(db(), {catalogue}));
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0], catalogue);
}

// A known candidate wins; an unknown or missing one falls back to the existing category. The
// fallback is not looked up itself: with c-gone on both sides the answer is c-gone, not null.
TEST_F(RemoteRowSanitizeTest, CategoryChoiceForMerges) {
    struct Case {
        std::optional<QString> candidate;
        std::optional<QString> existing;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {std::nullopt, QString("c-personal"), QString("c-personal")},
        {std::nullopt, std::nullopt, std::nullopt},
        {QString("c-gone"), QString("c-personal"), QString("c-personal")},
        {QString("c-gone"), std::nullopt, std::nullopt},
        {QString("c-known"), QString("c-personal"), QString("c-known")},
        {QString("c-gone"), QString("c-gone"), QString("c-gone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate.value_or("<null>").toStdString());
        EXPECT_EQ(runTask(knownCategoryIdOrExisting(db(), c.candidate, c.existing)), c.expected);
    }
    // The second argument is the category the server sent and the first the one that was kept. The
    // answer is true when the server sent one and the kept value differs, including when nothing
    // was kept.
    EXPECT_FALSE(remoteCategoryWasDropped(QString("a"), std::nullopt));
    EXPECT_FALSE(remoteCategoryWasDropped(QString("a"), QString("a")));
    EXPECT_TRUE(remoteCategoryWasDropped(QString("a"), QString("b")));
    EXPECT_TRUE(remoteCategoryWasDropped(std::nullopt, QString("b")));
}

// Needs no database: "c" is in the category set passed in and stays, while the empty device set
// makes "d" unknown and so null.
TEST(SanitizeRemoteLinkFks, TakesTheSetsFromTheCaller) {
    const LinksCompanion row = link(text("c"), text("d"));
    const LinksCompanion clean = sanitizeRemoteLinkFks(row, {"c"}, {});
    EXPECT_EQ(clean.categoryId, text("c"));
    EXPECT_TRUE(clean.createdByDeviceId.isNull());
}

// A null workspace counts as missing, just like an absent key, and both become "w"; a workspace
// that is already set, here "other", is left as it is.
TEST(SyncWorkspaceScope, WorkspaceOnlyWhereMissing) {
    OrderedJsonObject nullWorkspace;
    nullWorkspace.insert("id", "a");
    nullWorkspace.insert("workspace_id", QJsonValue::Null);
    OrderedJsonObject otherWorkspace;
    otherWorkspace.insert("workspace_id", "other");
    OrderedJsonObject none;
    none.insert("id", "c");

    const QList<OrderedJsonObject> mine = {nullWorkspace, otherWorkspace, none};
    const QList<OrderedJsonObject> scoped = withWorkspaceIdBatch(mine, "w");
    EXPECT_EQ(scoped[0].toJson(), QByteArray(R"({"id":"a","workspace_id":"w"})"));
    EXPECT_EQ(scoped[1].value(u"workspace_id"), QJsonValue("other"));
    EXPECT_EQ(scoped[2].toJson(), QByteArray(R"({"id":"c","workspace_id":"w"})"));
    EXPECT_EQ(mine[0].value(u"workspace_id"), QJsonValue(QJsonValue::Null)); // caller's maps untouched

    OrderedJsonObject single = nullWorkspace;
    // The single form changes its argument and returns a reference to that same object, whereas
    // the batch form works on copies.
    EXPECT_EQ(&withWorkspaceId(single, "w"), &single);
    EXPECT_EQ(single.value(u"workspace_id"), QJsonValue("w"));
}

// Here existing values do not protect themselves: "someone-else" and "other" are replaced by "me"
// and "w". The keys keep their places, so the exact JSON can be compared, and the caller's list
// still holds the old values.
TEST(SyncWorkspaceScope, WorkspaceAndUserAlwaysOverwritten) {
    OrderedJsonObject tag;
    tag.insert("id", "t");
    tag.insert("user_id", "someone-else");
    tag.insert("workspace_id", "other");
    const QList<OrderedJsonObject> mine = {tag};
    const QList<OrderedJsonObject> scoped = withWorkspaceAndUserBatch(mine, "w", "me");
    EXPECT_EQ(scoped[0].toJson(), QByteArray(R"({"id":"t","user_id":"me","workspace_id":"w"})"));
    EXPECT_EQ(mine[0], tag);
}
