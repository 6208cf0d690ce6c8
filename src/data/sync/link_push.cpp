// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"

#include "data/sync/link_push.h"

#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_content_hash_collision.h"
#include "core/utils/app_logger.h"
#include "core/utils/json_coerce.h"
#include "data/database/daos/links_dao.h"
#include "data/database/tables/held_links.h"
#include "data/remote/mobile_link_remote_source.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/sync_mappers.h"
#include "data/sync/sync_workspace_scope.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <iterator>
#include <memory>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<int> pushOnce(LinkPushScope scope, QList<OrderedJsonObject> maps, std::vector<LinkEntry> sent,
                          QDateTime stamp, bool survivorsFollow) {
    AppDatabase& db = *scope.db;
    // From here on the server may hold what is sent, whatever becomes of its answer or of this process.
    co_await markLinksBeingSent(db, sent);
    // The account may have changed while the run pulled: a row held since for its own user is not this run's
    // to send. Read after the last wait before the request, so no hold can come in between.
    const QSet<QString> heldNow = co_await HeldLinks::ids(db);
    if (!heldNow.isEmpty()) {
        maps.removeIf([&heldNow](const OrderedJsonObject& map) { return heldNow.contains(coerceString(map.value(u"id"))); });
        std::erase_if(sent, [&heldNow](const LinkEntry& row) { return heldNow.contains(row.id); });
    }
    // Once another account is signed in, nothing the run read is its to send.
    if (maps.isEmpty() || noLongerSignedIn(scope.signedIn, scope.userId))
        co_return 0;

    auto duplicates = std::make_shared<QList<std::pair<QString, QString>>>();
    const QString tag = scope.logTag;
    MobileLinkRemoteSource::CollisionCallback onDroppedCollisions =
        [duplicates, tag](const QList<MobileContentHashCollision>& dropped) {
            for (const MobileContentHashCollision& collision : dropped)
                duplicates->append({collision.droppedId(), collision.existingId().value_or(QString())});
            AppLogger::log(u"Links: "_s + QString::number(dropped.size()) +
                               u" row(s) dropped as content_hash duplicates — deferring to full-sync dedup merge"_s,
                           tag);
        };
    std::exception_ptr failure;
    std::optional<QuillmereApiException> blocked;
    try {
        co_await scope.remote->upsertBatch(withWorkspaceIdBatch(maps, scope.workspaceId), scope.workspaceId,
                                           std::move(onDroppedCollisions));
    } catch (const QuillmereApiException& error) {
        failure = std::current_exception();
        if (error.code() == u"url_blocked"_s && error.blocked() && !error.blocked()->isEmpty())
            blocked = error;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (blocked) {
            QList<QVariantMap> entries;
            for (const QJsonObject& entry : *blocked->blocked())
                entries.append(entry.toVariantMap());
            co_await db.linksDao().applyUrlBlockedFromSync(scope.userId, blocked->message(), entries);
        }
        std::rethrow_exception(failure);
    }

    // A row the server refused as a duplicate is none of its own there: merged into the link it keeps, or
    // left pending until that link is here, never confirmed.
    QList<std::pair<QString, QString>> dropped = *duplicates;
    DroppedDuplicates settled = co_await settleDroppedDuplicateLinks(db, std::move(dropped));
    std::erase_if(sent, [&settled](const LinkEntry& row) { return settled.ids.contains(row.id); });
    co_await markLinksConfirmed(db, std::move(sent), stamp);
    int pushed = int(maps.size());
    // The survivors the merge changed go out at once, and with them the deletions of the links folded into them,
    // each under the address it went into.
    std::move(settled.deletionsToSend.begin(), settled.deletionsToSend.end(),
              std::back_inserter(settled.survivorsToPush));
    if (survivorsFollow && !settled.survivorsToPush.empty()) {
        QList<OrderedJsonObject> merged;
        for (const LinkEntry& row : settled.survivorsToPush) {
            OrderedJsonObject map = LinkEntryToRemote::toRemoteMap(row, scope.personalWorkspaceId);
            merged.append(withWorkspaceId(map, scope.workspaceId));
        }
        pushed += co_await pushOnce(scope, std::move(merged), std::move(settled.survivorsToPush), stamp, false);
    }
    co_return pushed;
}

} // namespace

QCoro::Task<int> pushLinkRows(LinkPushScope scope, QList<OrderedJsonObject> maps, std::vector<LinkEntry> sent,
                              QDateTime stamp) {
    co_return co_await pushOnce(std::move(scope), std::move(maps), std::move(sent), std::move(stamp), true);
}

} // namespace qm
