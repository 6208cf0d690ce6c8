// The per-tag link counts that triggers keep against a count of `link_tags` itself, after every kind of
// write the application makes to it.
#include "library_fixture.h"

#include "data/database/daos/tags_dao.h"
#include "support/run_task.h"

namespace qmtest {
namespace {

// Reads the same figures by two routes, as kept by the triggers and as counted afresh, in one text
// form so that they can be compared directly.
class TagLinkCountsTest : public LibraryTest {
protected:
    // Expects a text column and then an integer column, and gives each row as "a=3".
    QStringList rows(const QString& sql) {
        const qm::SqlResult result = runTask(db->select(sql));
        QStringList out;
        for (size_t i = 0; i < result.rowCount(); ++i)
            out << qm::readText(result.at(i, 0)) + QLatin1Char('=') +
                       QString::number(qm::readInteger(result.at(i, 1)));
        return out;
    }
    QStringList kept() {
        return rows(QStringLiteral("SELECT tag_id, link_count FROM tag_link_counts ORDER BY tag_id"));
    }
    // A tag without associations yields no row here, so the kept table must drop a count that
    // reaches zero and not hold "b=0".
    QStringList counted() {
        return rows(QStringLiteral("SELECT tag_id, COUNT(*) FROM link_tags GROUP BY tag_id ORDER BY tag_id"));
    }
};

TEST_F(TagLinkCountsTest, TheKeptCountsEqualACountOfTheAssociationsAfterEveryWrite) {
    insertAll({{.id = "l1", .title = "one", .tags = {"a", "b"}},
               {.id = "l2", .title = "two", .tags = {"a"}},
               {.id = "l3", .title = "three", .tags = {"a", "c"}}});
    ASSERT_EQ(kept(), (QStringList{"a=3", "b=1", "c=1"}));

    // The steps run in order on the same rows, so each expected list builds on the step before. At
    // the merge, l1 has b and c, l2 has a, and l3 has a and c: l2 changes to c, l3 keeps its a
    // because it has c already, giving a=1, b=1, c=3.
    const struct {
        const char* what;
        std::function<void()> write;
        QStringList expected;
    } steps[] = {
        {"replace a link's tags",
         [&] {
             runTask(db->tagsDao().setTagsForLink("l1", {"b", "c"}));
         },
         {"a=2", "b=1", "c=2"}},
        {"an association that exists already is ignored",
         [&] { exec("INSERT OR IGNORE INTO link_tags (link_id, tag_id) VALUES ('l1', 'b')"); },
         {"a=2", "b=1", "c=2"}},
        {"merge a tag into another (skipping links that carry both)",
         [&] { exec("UPDATE OR IGNORE link_tags SET tag_id = 'c' WHERE tag_id = 'a'"); },
         {"a=1", "b=1", "c=3"}},
        {"rewrite a row with its own values",
         [&] { exec("UPDATE link_tags SET tag_id = tag_id"); },
         {"a=1", "b=1", "c=3"}},
        {"the last association of a tag goes",
         [&] { exec("DELETE FROM link_tags WHERE tag_id = 'b'"); },
         {"a=1", "c=3"}},
        {"every association of a link goes",
         [&] { runTask(db->tagsDao().setTagsForLink("l3", {})); },
         {"c=2"}},
        {"everything goes", [&] { exec("DELETE FROM link_tags"); }, {}},
    };
    for (const auto& step : steps) {
        step.write();
        // The fixed list catches a write that did not do what the step says; the comparison after
        // it catches triggers that drifted from the table.
        EXPECT_EQ(kept(), step.expected) << step.what;
        EXPECT_EQ(kept(), counted()) << step.what;
    }
}

} // namespace
} // namespace qmtest
