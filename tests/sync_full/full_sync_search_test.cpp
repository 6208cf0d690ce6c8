// The search of the link lists after full syncs: what it finds is exactly what the stored links say, page
// after page of pulled rows, after the server renamed links and after a re-sync of an unchanged workspace.
#include "full_sync_fixture.h"

#include "data/database/daos/links_dao.h"
#include "data/database/tables/link_search_index.h"
#include "presentation/state/link_list_query.h"
#include "support/watch_wait.h"

#include <QSet>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;

// Texts in several scripts, so that lower-casing (beyond A-Z) matters to what is found.
const QStringList kWords = {u"Straße"_s, u"МОСКВА"_s, u"İstanbul"_s, u"Ωmega"_s, u"plain"_s, u"ÉCOLE"_s,
                            u"中文"_s,    u"50%_off"_s};

class FullSyncSearchTest : public FullSyncTest {
protected:
    // `count` server links spread over several pages, each with words of kWords in its texts.
    void seedLinks(int count) {
        const QJsonObject shape = api.seedLink(QJsonObject{{"id", "s-00000"}, {"user_id", user()}});
        api.state().links.remove(u"s-00000"_s);
        for (int i = 0; i < count; ++i) {
            const QString id = u"s-%1"_s.arg(i, 5, 10, QLatin1Char('0'));
            QJsonObject row = shape;
            row.insert("id", id);
            row.insert("url", u"https://example.test/%1/%2"_s.arg(kWords[i % kWords.size()]).arg(i));
            row.insert("title", u"Title %1 %2"_s.arg(kWords[(i / 3) % kWords.size()]).arg(i));
            row.insert("description", i % 5 == 0 ? QJsonValue(QJsonValue::Null)
                                                 : QJsonValue(u"About "_s + kWords[(i / 7) % kWords.size()]));
            row.insert("content_summary", u"Summary %1"_s.arg(i % 11 == 0 ? u"СВОДКА"_s : u"text"_s));
            row.insert("content_hash", u"hash-"_s + id);
            api.state().links.insert(id, row);
        }
    }

    // The server changes a link's title as another device would.
    void renameOnServer(const QString& id, const QString& title) {
        QJsonObject row = api.state().links.value(id);
        row.insert("title", title);
        row.insert("version", row.value("version").toInt() + 1);
        row.insert("updated_at", api.nowIso());
        api.state().links.insert(id, row);
    }

    // The ids whose stored texts contain `text`, lower-cased as the search does it: the truth to match.
    static QStringList expected(SyncDevice& device, const QString& text) {
        const QString needle = text.toLower();
        const std::vector<qm::LinkEntry> rows = runTask(qm::TableAccess::select<qm::LinksTable>(
            *device.db, u"SELECT * FROM links WHERE is_deleted = 0"_s));
        QStringList ids;
        for (const qm::LinkEntry& row : rows) {
            const QStringList texts{row.title, row.description.value_or(QString()),
                                    row.contentSummary.value_or(QString()), row.url.value_or(QString())};
            for (const QString& stored : texts) {
                if (stored.toLower().contains(needle)) {
                    ids << row.id;
                    break;
                }
            }
        }
        ids.sort();
        return ids;
    }

    // The list search of the library screen: the DAO's watched search.
    QStringList searched(SyncDevice& device, const QString& text) {
        auto watch = device.db->linksDao().searchLinksInWorkspace(text, {personal, user(), true});
        waitForRuns(*watch, 1);
        if (watch->error())
            std::rethrow_exception(watch->error());
        QStringList ids;
        for (const qm::LinkEntry& row : watch->value().value_or(std::vector<qm::LinkEntry>{}))
            ids << row.id;
        ids.sort();
        return ids;
    }

    // The list model's search: a probe of the index, then the list read among its candidates.
    QStringList listed(SyncDevice& device, const QString& text) {
        qm::LinkListQuery query({.userId = user(), .scope = {true, personal}, .searchText = text});
        const qm::SqlStatement probe = *query.searchProbe();
        const qm::SqlResult found = runTask(device.db->select(probe.sql, probe.args));
        QStringList candidates;
        for (size_t i = 0; i < found.rowCount(); ++i)
            candidates << qm::readText(found.at(i, 0));
        query.useSearchProbe(candidates);
        const qm::SqlStatement all = query.allIds();
        const qm::SqlResult rows = runTask(device.db->select(all.sql, all.args));
        QStringList ids;
        for (size_t i = 0; i < rows.rowCount(); ++i)
            ids << qm::readText(rows.at(i, 0));
        ids.sort();
        return ids;
    }

    void expectSearchRight(SyncDevice& device, const QStringList& texts) {
        for (const QString& text : texts) {
            const QStringList truth = expected(device, text);
            EXPECT_EQ(searched(device, text), truth) << text.toStdString();
            EXPECT_EQ(listed(device, text), truth) << text.toStdString();
        }
        // The index agrees with its lower-cased copy, and the copy holds exactly one row per link.
        EXPECT_NO_THROW(runTask(device.db->execute(u"INSERT INTO link_search (link_search) VALUES "
                                                   "('integrity-check')"_s)));
        EXPECT_EQ(count(device, u"SELECT COUNT(*) FROM link_search_text"_s),
                  count(device, u"SELECT COUNT(*) FROM links"_s));
    }

    static QStringList searchTexts() {
        QStringList texts = kWords;
        texts << u"straße"_s << u"москва"_s << u"istanbul"_s << u"ωmeg"_s << u"école"_s << u"сводка"_s
              << u"title"_s << u"%_"_s << u"s"_s << u"ß"_s << u"renamed"_s << u"nowhere"_s;
        return texts;
    }
};

TEST_F(FullSyncSearchTest, SearchFindsExactlyThePulledLinksAfterAFirstFullSync) {
    seedLinks(1300);
    SyncDevice& a = device(u"device-a"_s);
    // A link of this device that is on no server page stays searchable beside the pulled ones.
    addLocalLink(a, u"local-1"_s, u"hash-local-1"_s, u"https://local.test/Straße"_s);

    ASSERT_TRUE(fullSync(a).success);

    EXPECT_EQ(count(a, u"SELECT COUNT(*) FROM links"_s), 1301);
    expectSearchRight(a, searchTexts());
    // The index merges as usual again once the bulk load is over.
    EXPECT_EQ(count(a, u"SELECT v FROM link_search_config WHERE k = 'automerge'"_s), 4);
    EXPECT_EQ(searched(a, u"local.test/straße"_s), QStringList{u"local-1"_s});
}

TEST_F(FullSyncSearchTest, SearchFollowsLinksTheServerRenamedBeforeTheNextFullSync) {
    seedLinks(700);
    SyncDevice& a = device(u"device-a"_s);
    ASSERT_TRUE(fullSync(a).success);
    clock.advance(std::chrono::seconds(5));
    renameOnServer(u"s-00003"_s, u"Renamed МОСКВА"_s);
    renameOnServer(u"s-00650"_s, u"renamed again"_s);

    ASSERT_TRUE(fullSync(a).success);

    EXPECT_EQ(searched(a, u"renamed"_s), (QStringList{u"s-00003"_s, u"s-00650"_s}));
    // The old titles are no longer found.
    EXPECT_FALSE(searched(a, u"title"_s).contains(u"s-00003"_s));
    expectSearchRight(a, searchTexts());
}

TEST_F(FullSyncSearchTest, AFullSyncOfAnUnchangedWorkspaceWritesNoLink) {
    seedLinks(1100);
    SyncDevice& a = device(u"device-a"_s);
    ASSERT_TRUE(fullSync(a).success);
    QSet<QString> written;
    QObject::connect(a.db.get(), &qm::Database::tablesUpdated,
                     [&written](const QSet<QString>& tables) { written.unite(tables); });

    ASSERT_TRUE(fullSync(a).success);

    EXPECT_FALSE(written.contains(u"links"_s)) << written.values().join(u", "_s).toStdString();
    EXPECT_FALSE(written.contains(u"link_search_text"_s));
    expectSearchRight(a, {u"straße"_s, u"москва"_s});
}

} // namespace
} // namespace qmtest
