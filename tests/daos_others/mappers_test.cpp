/*
 * Checks the mappers that turn entities into table rows and stored rows back into entities. Most
 * of the tests build one side by hand, convert it and compare fields, so they need no database.
 * One tag test goes through a real insert and lookup, to show what the column defaults supply for
 * the columns the mapper leaves absent. A recurring point is the difference between a column that
 * is absent from a row and one that is present as NULL.
 */
#include "dao_test_fixture.h"

#include "data/database/daos/tags_dao.h"
#include "data/mappers/category_mapper.h"
#include "data/mappers/tag_mapper.h"
#include "data/mappers/team_member_mapper.h"
#include "data/mappers/workspace_mapper.h"
#include "support/run_task.h"

#include <QHash>

using namespace qmtest;

namespace {

// Whole seconds in UTC, so a time read back from the database compares equal to the one written.
QDateTime at(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// User and creation time are fixed, so two tags made here differ just in the arguments given.
qm::TagEntity tag(const QString& id, const QString& name, std::optional<QString> workspaceId = std::nullopt) {
    return qm::TagEntity({.id = id,
                          .userId = QStringLiteral("user-1"),
                          .name = name,
                          .createdAt = at(1000),
                          .workspaceId = std::move(workspaceId)});
}

// Gives the test that needs a database a suite of its own name; the plain TEST cases open none.
class MappersTest : public DaoTest {};

} // namespace

TEST(TagMapper, CompanionCarriesTheEntityColumnsAndLeavesTheRestAbsent) {
    const qm::TagsCompanion withWorkspace =
        qm::TagMapper::toCompanion(tag(QStringLiteral("t1"), QStringLiteral("n"), QStringLiteral("w")));
    EXPECT_EQ(withWorkspace.id.value(), QStringLiteral("t1"));
    EXPECT_EQ(withWorkspace.userId.value(), QStringLiteral("user-1"));
    EXPECT_EQ(withWorkspace.name.value(), QStringLiteral("n"));
    EXPECT_EQ(withWorkspace.createdAt.value(), at(1000));
    EXPECT_EQ(withWorkspace.workspaceId.value(), QStringLiteral("w"));
    // An absent column is left out of the insert, so the table's default applies. The round trip
    // test below shows the result: version 1, not deleted, no update time.
    EXPECT_TRUE(withWorkspace.isDeleted.isAbsent());
    EXPECT_TRUE(withWorkspace.updatedAt.isAbsent());
    EXPECT_TRUE(withWorkspace.deletedAt.isAbsent());
    EXPECT_TRUE(withWorkspace.version.isAbsent());
    EXPECT_TRUE(withWorkspace.createdByDeviceId.isAbsent());

    // Without a workspace the column stays absent rather than present as NULL.
    EXPECT_TRUE(
        qm::TagMapper::toCompanion(tag(QStringLiteral("t2"), QStringLiteral("n"))).workspaceId.isAbsent());
}

// Two tags with the same id and different names are equal, and two with the same name and
// different ids are not. The hash has to follow the same rule, because QHash and QSet require
// equal keys to have equal hashes.
TEST(TagMapper, TagsAreEqualByIdOnly) {
    EXPECT_EQ(tag(QStringLiteral("t1"), QStringLiteral("one")),
              tag(QStringLiteral("t1"), QStringLiteral("two")));
    EXPECT_NE(tag(QStringLiteral("t1"), QStringLiteral("one")),
              tag(QStringLiteral("t2"), QStringLiteral("one")));
    EXPECT_EQ(qHash(tag(QStringLiteral("t1"), QStringLiteral("one"))),
              qHash(tag(QStringLiteral("t1"), QStringLiteral("two"))));
}

// The tag is stored as "News" and looked up as "news": the search ignores letter case, while the
// entity gets the name back as it was written.
TEST_F(MappersTest, ATagSurvivesTheRoundTripWithColumnDefaults) {
    runTask(database().tagsDao().insertTag(
        qm::TagMapper::toCompanion(tag(QStringLiteral("t1"), QStringLiteral("News"), QStringLiteral("w")))));
    const auto row =
        runTask(database().tagsDao().findTagByNameInWorkspace(QStringLiteral("news"), QStringLiteral("w")));
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(row->isDeleted);
    EXPECT_EQ(row->version, 1);
    EXPECT_FALSE(row->updatedAt.has_value());

    // The link count is no column of the row. The caller passes it in, here 4, and the list
    // conversion, which is given no counts, reports 0.
    const qm::TagEntity entity = qm::TagMapper::toEntity(*row, 4);
    EXPECT_EQ(entity.fields().id, QStringLiteral("t1"));
    EXPECT_EQ(entity.name(), QStringLiteral("News"));
    EXPECT_EQ(entity.userId(), QStringLiteral("user-1"));
    EXPECT_EQ(entity.workspaceId(), QStringLiteral("w"));
    EXPECT_EQ(entity.createdAt(), at(1000));
    EXPECT_EQ(entity.linkCount(), 4);
    EXPECT_EQ(qm::TagMapper::toEntities({*row}).front().linkCount(), 0);
}

TEST(CategoryMapper, CopiesTheDisplayedColumnsAndTheCount) {
    // The braces value-initialise the row, so the icon, which is not set below, is an empty
    // optional and must come out as one.
    qm::Category row{};
    row.id = QStringLiteral("c1");
    row.name = QStringLiteral("News");
    row.color = QStringLiteral("#ff0000");
    row.workspaceId = std::nullopt;
    const qm::CategoryEntity entity = qm::CategoryMapper::toEntity(row, 7);
    EXPECT_EQ(entity.id(), QStringLiteral("c1"));
    EXPECT_EQ(entity.name(), QStringLiteral("News"));
    EXPECT_EQ(entity.color(), QStringLiteral("#ff0000"));
    EXPECT_FALSE(entity.icon().has_value());
    EXPECT_FALSE(entity.workspaceId().has_value());
    EXPECT_EQ(entity.linkCount(), 7);
}

// Covers both directions: an entity on its way to the table, then a stored entry on its way to an
// entity, with and without the extra list data.
TEST(WorkspaceMapper, CompanionLeavesDeletedAtAbsentAndEntryDropsIt) {
    const qm::WorkspaceEntity entity({.id = QStringLiteral("w1"),
                                      .kind = QStringLiteral("team"),
                                      .name = std::nullopt,
                                      .ownerId = QString(),
                                      .maxTeamSize = 5,
                                      .isDeleted = true,
                                      .createdAt = at(1),
                                      .updatedAt = at(2),
                                      .version = 3});
    const qm::WorkspacesCompanion row = qm::WorkspaceMapper::toCompanion(entity);
    EXPECT_TRUE(row.name.isNull()); // present as NULL, so an upsert clears a stored name
    EXPECT_TRUE(row.deletedAt.isAbsent());
    // An empty owner is still written as a value. It is the empty text and not an absent column,
    // unlike deletedAt above.
    EXPECT_EQ(row.ownerId.value(), QString());
    EXPECT_EQ(row.maxTeamSize.value(), 5);
    EXPECT_TRUE(row.isDeleted.value());
    EXPECT_EQ(row.version.value(), 3);
    EXPECT_EQ(row.updatedAt.value(), at(2));

    qm::WorkspaceEntry entry{};
    entry.id = QStringLiteral("w1");
    entry.kind = QStringLiteral("team");
    entry.name = QStringLiteral("Team");
    entry.ownerId = QStringLiteral("u1");
    entry.maxTeamSize = 8;
    entry.deletedAt = at(9);
    entry.createdAt = at(1);
    entry.updatedAt = at(2);
    entry.version = 4;
    // Role and member count are not taken from the entry. They stay empty unless the caller hands
    // them over, as the second conversion does with "owner" and 3.
    const qm::WorkspaceEntity plain = qm::WorkspaceMapper::fromEntry(entry);
    EXPECT_FALSE(plain.role().has_value());
    EXPECT_FALSE(plain.memberCount().has_value());
    EXPECT_EQ(plain.maxTeamSize(), 8);
    EXPECT_EQ(plain.version(), 4);
    EXPECT_TRUE(plain.isTeam());
    const qm::WorkspaceEntity listed = qm::WorkspaceMapper::fromEntry(entry, QStringLiteral("owner"), 3);
    EXPECT_EQ(listed.role(), QStringLiteral("owner"));
    EXPECT_EQ(listed.memberCount(), 3);
    EXPECT_EQ(listed.toString(), QStringLiteral("WorkspaceEntity(id: w1, kind: team, name: Team)"));
}

// The display name and e-mail given here have no place in the row, so an entity rebuilt from
// storage comes back without them.
TEST(TeamMemberMapper, StoresFourColumnsAndNeverTheServerTexts) {
    const qm::TeamMemberEntity member({.workspaceId = QStringLiteral("w1"),
                                       .userId = QStringLiteral("u1"),
                                       .role = QStringLiteral("owner"),
                                       .joinedAt = at(50),
                                       .displayName = QStringLiteral("Ann"),
                                       .email = QStringLiteral("ann@example.org")});
    const qm::TeamMembersCompanion row = qm::TeamMemberMapper::toCompanion(member);
    EXPECT_EQ(row.workspaceId.value(), QStringLiteral("w1"));
    EXPECT_EQ(row.userId.value(), QStringLiteral("u1"));
    EXPECT_EQ(row.role.value(), QStringLiteral("owner"));
    EXPECT_EQ(row.joinedAt.value(), at(50));

    const qm::TeamMemberEntity back = qm::TeamMemberMapper::fromEntry(
        qm::TeamMemberEntry{QStringLiteral("w1"), QStringLiteral("u1"), QStringLiteral("owner"), at(50)});
    // The rebuilt member has neither display name nor e-mail and still equals the original, so
    // equality does not look at those two fields.
    EXPECT_EQ(back, member);
    EXPECT_FALSE(back.displayName().has_value());
    EXPECT_FALSE(back.email().has_value());
    EXPECT_EQ(back.joinedAt(), at(50));
    // User, role and time are the same and just the workspace differs, which is enough to make two
    // members unequal.
    EXPECT_NE(back, qm::TeamMemberMapper::fromEntry(qm::TeamMemberEntry{
                        QStringLiteral("w2"), QStringLiteral("u1"), QStringLiteral("owner"), at(50)}));
}
