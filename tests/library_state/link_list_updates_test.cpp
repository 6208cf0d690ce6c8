// A write changes what the window shows with the fewest model signals: the window is read again, not the
// library, and only the rows that changed are reported.
#include "library_fixture.h"

#include "data/database/daos/tags_dao.h"
#include "domain/entities/link_entity.h"
#include "presentation/state/link_list_model.h"
#include "support/run_task.h"

#include <QSignalSpy>

namespace qmtest {
namespace {

using qm::LinkListModel;

// Database writes are run against a settled window of the newest five links, l11 to l07, out of
// twelve created at 100 to 111. A test that counts signals attaches its spies after setup, so the
// first load is not counted. It then writes, waits for the model to settle, and compares the shown
// ids with a list worked out from the stored links. The remaining tests cover paging, tag counts,
// writes to an unrelated table and a change of request.
class LinkListUpdatesTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        QList<FixtureLink> library;
        for (int i = 0; i < 12; ++i) {
            // Two-digit ids make text order agree with age: l09 sorts before l10, which l9 would
            // not.
            library.append({.id = QStringLiteral("l%1").arg(i, 2, 10, QLatin1Char('0')),
                            .workspace = kUser,
                            .title = QStringLiteral("link %1").arg(i),
                            .url = QStringLiteral("https://x.example/%1").arg(i),
                            .created = 100 + i,
                            .updated = 100 + i,
                            .tags = i % 2 == 0 ? QStringList{QStringLiteral("even")} : QStringList{}});
        }
        insertAll(library);
        // Pages of five leave seven links outside the window, so a write can push a row out or
        // pull one in.
        model = std::make_unique<LinkListModel>(*db, nullptr, 5);
        model->setRequest(request);
        settle(*model);
    }

    // The stored links are filtered and sorted without the model, then cut to the number of rows
    // the model has. A window of the wrong size can therefore still match, so tests that care
    // about the size check it separately.
    QStringList expected() {
        return expectedIds(everyLink(), request, deletedIds()).mid(0, model->rowCount());
    }

    // Settles after the write, so its signals have reached the spies by the time it returns. Code
    // that writes by another route has to call settle itself.
    void write(const QString& sql, qm::SqlArgs args = {}) {
        runTask(db->execute(sql, std::move(args)));
        settle(*model);
    }

    const qm::LinkListRequest request{.userId = kUser, .scope = {true, kUser}};
    std::unique_ptr<LinkListModel> model;
};

// The window goes from l11..l07 to new, l11, l10, l09, l08. That is one insert at row 0 and one
// removal, of l07; the four rows that stay must not be reported as changed.
TEST_F(LinkListUpdatesTest, ANewestLinkIsInsertedAtTheTopAndTheWindowKeepsItsSize) {
    QSignalSpy inserted(model.get(), &LinkListModel::rowsInserted);
    QSignalSpy removed(model.get(), &LinkListModel::rowsRemoved);
    QSignalSpy changed(model.get(), &LinkListModel::dataChanged);
    QSignalSpy reset(model.get(), &LinkListModel::modelReset);
    insert({.id = "new", .workspace = kUser, .title = "newest", .created = 500, .updated = 500});
    settle(*model);
    EXPECT_EQ(model->ids(), expected());
    EXPECT_EQ(model->ids().first(), QStringLiteral("new"));
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last, so index 1 is the first new row.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(removed.count(), 1); // the row pushed out of the window
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(LinkListUpdatesTest, AnEditedRowIsOneDataChangeAndAMovedRowOneRemoveAndOneInsert) {
    QSignalSpy inserted(model.get(), &LinkListModel::rowsInserted);
    QSignalSpy removed(model.get(), &LinkListModel::rowsRemoved);
    QSignalSpy changed(model.get(), &LinkListModel::dataChanged);
    write(QStringLiteral("UPDATE links SET is_favorite = 1 WHERE id = 'l09'"));
    ASSERT_EQ(changed.count(), 1);
    // Row 2 is l09, after l11 and l10. The first two arguments of dataChanged are the corners of
    // the changed range, and both must name this row.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 2);
    EXPECT_TRUE(model->data(model->index(2), LinkListModel::IsFavoriteRole).toBool());
    EXPECT_EQ(inserted.count() + removed.count(), 0);

    // A sort key change moves the row.
    write(QStringLiteral("UPDATE links SET created_at = created_at - 3 WHERE id = 'l11'"));
    // l11 drops from 111 to 108, level with l08. It lands behind l10 and l09 but stays inside the
    // window, so the move is one removal and one insert and no other row enters or leaves.
    EXPECT_EQ(model->ids(), expected());
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
}

// Without l10 the window is l11, l09, l08, l07 and l06. The row count is checked as well because
// expected() takes its length from the model.
TEST_F(LinkListUpdatesTest, ADeletedRowLeavesAndTheNextOneFillsTheWindow) {
    QSignalSpy removed(model.get(), &LinkListModel::rowsRemoved);
    write(QStringLiteral("UPDATE links SET is_deleted = 1 WHERE id = 'l10'"));
    EXPECT_EQ(model->ids(), expected());
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(removed.count(), 1);
}

TEST_F(LinkListUpdatesTest, PagesFollowTheKeysetAndWritesReReadTheWholeWindow) {
    fetchAll(*model);
    EXPECT_EQ(model->rowCount(), 12);
    EXPECT_FALSE(model->canFetchMore({}));
    // The new link shares its creation time, 103, with l03, so the order of the two rests on more
    // than the time.
    insert({.id = "tie", .workspace = kUser, .title = "tie", .created = 103, .updated = 103});
    settle(*model);
    // The window keeps its twelve rows; the last one moves to the next page.
    const QStringList all = expectedIds(everyLink(), request, deletedIds());
    EXPECT_EQ(model->ids(), all.mid(0, 12));
    // Thirteen links now match and twelve are shown, so a model that had reached its end must
    // offer another page again.
    EXPECT_TRUE(model->canFetchMore({}));
    fetchAll(*model);
    EXPECT_EQ(model->ids(), all);
}

// The six even links l00 to l10 carry the tag. Tagging l11 makes seven, and the count must also
// change on the row of l10, whose own tags were not written.
TEST_F(LinkListUpdatesTest, TagCountsFollowChangesOfTheLinkTags) {
    auto tagsOf = [&](int row) { return model->data(model->index(row), LinkListModel::TagsRole).toList(); };
    ASSERT_EQ(tagsOf(1).size(), 1); // l10
    EXPECT_EQ(tagsOf(1).first().toMap().value(QStringLiteral("linkCount")).toInt(), 6);
    runTask(db->tagsDao().setTagsForLink(QStringLiteral("l11"), {QStringLiteral("even")}));
    settle(*model);
    EXPECT_EQ(tagsOf(0).first().toMap().value(QStringLiteral("linkCount")).toInt(), 7);
    EXPECT_EQ(tagsOf(1).first().toMap().value(QStringLiteral("linkCount")).toInt(), 7);
    EXPECT_EQ(model->linkAt(0).tags().first().id(), QStringLiteral("even"));
}

TEST_F(LinkListUpdatesTest, WritesToOtherTablesReadNothing) {
    QSignalSpy updated(model.get(), &LinkListModel::windowUpdated);
    write(QStringLiteral("INSERT INTO workspaces (id, kind, owner_id, created_at, updated_at) VALUES "
                         "('w2', 'team', 'x', 0, 0)"));
    EXPECT_EQ(updated.count(), 0);
}

// Loading is on as soon as setRequest returns and off once settled, with one reset in between. No
// link is a favourite, so the new list is empty.
TEST_F(LinkListUpdatesTest, ANewRequestResetsOnceItsFirstPageIsRead) {
    QSignalSpy reset(model.get(), &LinkListModel::modelReset);
    qm::LinkListRequest favourites = request;
    favourites.filter.favoritesOnly = true;
    model->setRequest(favourites);
    EXPECT_TRUE(model->isLoading());
    settle(*model);
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->rowCount(), 0);
    model->setRequest(std::nullopt);
    EXPECT_EQ(model->rowCount(), 0);
}

} // namespace
} // namespace qmtest
