// The tags phase of a sync as the release program runs it, where a tag is held for another account: account A
// signs out leaving a tag the server never had (the device holds it for A), then B's sync pulls a tag of the
// team whose name meets A's. A's tag must stand aside under a name of its own, keep its hold and its links,
// and the pulled tag must be stored under the name. Exits non-zero when the stored rows are wrong; under
// valgrind any access to the set of held tags after it was freed fails the run as well.

#include "probe_run.h"

#include "core/utils/clock.h"
#include "core/utils/ordered_json_object.h"
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/database/tables/column_def.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/parked_tag_name.h"
#include "data/database/tables/tags_table.h"
#include "data/sync/prior_account_cache_clear.h"
#include "data/sync/tag_sync_helpers.h"

#include <QJsonObject>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

using qmprobe::drainEvents;

constexpr int kRounds = 8;
const QString kA = QStringLiteral("user-a");
const QString kB = QStringLiteral("user-b");
const QString kTeam = QStringLiteral("team-t");

QCoro::Task<QStringList> column(qm::AppDatabase& db, QString sql, qm::SqlArgs args) {
    const qm::SqlResult result = co_await db.select(sql, std::move(args));
    QStringList values;
    for (size_t row = 0; row < result.rowCount(); ++row)
        values << qm::readText(result.at(row, 0));
    co_return values;
}

// A tags one of A's links with a tag of the team that has not reached the server, and signs out.
QCoro::Task<void> aLeavesAnUnsyncedTag(qm::AppDatabase& db, QString linkId, QString tagId, QString name) {
    qm::LinksCompanion link = qm::LinksCompanion::insert(QStringLiteral("Tagged by A"));
    link.id = linkId;
    link.userId = kA;
    link.workspaceId = kTeam;
    link.url = QStringLiteral("https://a.example/") + linkId;
    co_await db.linksDao().insertLink(std::move(link));
    qm::TagsCompanion tag = qm::TagsCompanion::insert(name);
    tag.id = tagId;
    tag.userId = kA;
    tag.workspaceId = kTeam;
    co_await db.tagsDao().insertTag(std::move(tag));
    co_await db.tagsDao().addTagToLink(linkId, tagId);
    qm::PriorAccountCacheClear clear(db, [] { return QString(); });
    co_await clear.clear(kA);
}

QCoro::Task<int> round(qm::AppDatabase& db, int index) {
    int failures = 0;
    const QString suffix = QString::number(index);
    const QString linkId = QStringLiteral("a-link-") + suffix;
    const QString heldId = QStringLiteral("a-tag-") + suffix;
    const QString name = QStringLiteral("from a ") + suffix;
    co_await aLeavesAnUnsyncedTag(db, linkId, heldId, name);
    const QStringList heldBefore = co_await column(db, QStringLiteral("SELECT tag_id FROM held_tags WHERE tag_id = ?"),
                                                  qm::sqlArgs(heldId));
    if (heldBefore != QStringList{heldId}) {
        std::fprintf(stderr, "round %d: signing out did not hold A's unsynced tag\n", index);
        co_return 1;
    }

    // B's pull: the server's tag of the team now carries A's name (another case: names meet ignoring it).
    const QString pulledId = QStringLiteral("t-server-") + suffix;
    const QString pulledName = QStringLiteral("From A ") + suffix;
    const qm::OrderedJsonObject pulled(QJsonObject{{QStringLiteral("id"), pulledId},
                                                   {QStringLiteral("user_id"), QStringLiteral("user-c")},
                                                   {QStringLiteral("workspace_id"), kTeam},
                                                   {QStringLiteral("name"), pulledName},
                                                   {QStringLiteral("version"), 2}});
    co_await qm::upsertRemoteTagResolvingNameCollision(db, kB, kTeam, pulled, QDateTime::currentDateTimeUtc());
    drainEvents();

    const QStringList pulledNames =
        co_await column(db, QStringLiteral("SELECT name FROM tags WHERE id = ?"), qm::sqlArgs(pulledId));
    if (pulledNames != QStringList{pulledName}) {
        std::fprintf(stderr, "round %d: the pulled tag is not stored under its name (%s)\n", index,
                     qPrintable(pulledNames.join(u',')));
        ++failures;
    }
    const QStringList heldNames =
        co_await column(db, QStringLiteral("SELECT name FROM tags WHERE id = ?"), qm::sqlArgs(heldId));
    if (heldNames != QStringList{qm::heldParkedTagName(heldId, name)}) {
        std::fprintf(stderr, "round %d: A's tag did not stand aside keeping its own name\n", index);
        ++failures;
    }
    const QStringList heldAfter = co_await column(db, QStringLiteral("SELECT tag_id FROM held_tags WHERE tag_id = ?"),
                                                 qm::sqlArgs(heldId));
    if (heldAfter != QStringList{heldId}) {
        std::fprintf(stderr, "round %d: A's tag lost its hold\n", index);
        ++failures;
    }
    const QStringList linkTags =
        co_await column(db, QStringLiteral("SELECT tag_id FROM link_tags WHERE link_id = ?"), qm::sqlArgs(linkId));
    if (linkTags != QStringList{heldId}) {
        std::fprintf(stderr, "round %d: A's link no longer carries A's tag (%s)\n", index,
                     qPrintable(linkTags.join(u',')));
        ++failures;
    }
    co_return failures;
}

QCoro::Task<int> run(QString path) {
    qm::AppDatabase db([path] { return path; }, qm::Clock::system());
    int failures = 0;
    try {
        co_await db.open();
        // Every round adds a held tag: the set of held tags the sync reads grows from one to kRounds.
        for (int index = 0; index < kRounds; ++index)
            failures += co_await round(db, index);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the sync failed: %s\n", error.what());
        ++failures;
    }
    co_await db.close();
    co_return failures;
}

} // namespace

int main(int argc, char** argv) {
    return qmprobe::runProbe(argc, argv, "held tag sync probe", kRounds, [](QString tempDir) { return run(tempDir + QStringLiteral("/quillmere.db")); });
}
