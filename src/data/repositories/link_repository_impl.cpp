// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/mappers/link_mapper.h"
#include "data/mappers/tag_mapper.h"
#include "data/sync/sync_mappers.h"

#include "data/repositories/link_repository_impl.h"

#include "core/constants/app_constants.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_link_record.h"
#include "core/network/cancel_token.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/display_text.h"
#include "core/utils/image_optimiser.h"
#include "data/remote/link_actions_remote_source.h"
#include "data/repositories/link_locale_texts_store.h"
#include "data/repositories/link_tag_rebinding.h"
#include "data/repositories/query_watch_bridge.h"
#include "data/repositories/repository_failure.h"
#include "data/sync/link_sync_confirmation.h"
#include "domain/entities/request_cancel.h"
#include "domain/repositories/auth_repository.h"

#include <QJsonObject>

#include <algorithm>

namespace qm {

namespace {

#define QM_KEEP_IF_CHANGED(f, c, K, n, d, cd, r, ne)                                                         \
    if (edited.f == before.f)                                                                                \
        edited.f = decltype(edited.f)::absent();

// Leaves in `edited` only the columns whose values differ from `before` (the row as the caller read it), and
// always the id and the time of the change, which marks the row as changed here.
void keepChangedColumns(LinksCompanion& edited, const LinksCompanion& before) {
    const auto id = edited.id;
    const auto updatedAt = edited.updatedAt;
    QM_LINKS_COLUMNS(QM_KEEP_IF_CHANGED)
    edited.id = id;
    edited.updatedAt = updatedAt;
}

#undef QM_KEEP_IF_CHANGED

const QString kTag = QStringLiteral("LinkRepositoryImpl");
const QString kListTextModeKey = QStringLiteral("list_text_mode");
const QString kOriginalMode = QStringLiteral("original");

// Tags ordered by how many links carry them, most first; equal counts keep the database's order.
QList<TagEntity> countedTags(const std::vector<Tag>& rows, const QHash<QString, int>& counts) {
    QList<TagEntity> tags;
    tags.reserve(qsizetype(rows.size()));
    for (const Tag& row : rows)
        tags.push_back(TagMapper::toEntity(row, counts.value(row.id, 0)));
    std::stable_sort(tags.begin(), tags.end(),
                     [](const TagEntity& a, const TagEntity& b) { return a.linkCount() > b.linkCount(); });
    return tags;
}

QList<ExtractedUrlEntity> extractedUrls(const std::vector<ExtractedUrl>& rows) {
    QList<ExtractedUrlEntity> urls;
    urls.reserve(qsizetype(rows.size()));
    for (const ExtractedUrl& row : rows)
        urls.push_back(LinkMapper::toEntity(row));
    return urls;
}

LinkListFilter filterOf(const QString& userId, const LinkListScope& scope) {
    return LinkListFilter{scope.workspaceId.value_or(QString()), userId, scope.includeLegacyPersonal,
                          scope.onlyFiles, scope.onlyPrivate};
}

// A value of the server's answer as text: strings as they are, numbers and booleans in their text form,
// null or absent as nothing.
std::optional<QString> answerText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return std::nullopt;
}

LinkLocaleTexts localeTextsOf(const std::optional<QString>& title,
                              const std::optional<QString>& contentSummary,
                              const std::optional<QString>& description,
                              const std::optional<QString>& sourceLanguage,
                              const std::optional<QString>& bodyHash) {
    LinkLocaleTexts texts;
    texts.insert(QStringLiteral("title"), title);
    texts.insert(QStringLiteral("content_summary"), contentSummary);
    texts.insert(QStringLiteral("description"), description);
    texts.insert(QStringLiteral("source_language"), sourceLanguage);
    texts.insert(QStringLiteral("body_hash"), bodyHash);
    return texts;
}

} // namespace

LinkRepositoryImpl::LinkRepositoryImpl(Collaborators collaborators) : m(std::move(collaborators)) {}

LinkRepositoryImpl::~LinkRepositoryImpl() = default;

// --- single links ------------------------------------------------------------------------------------------

QCoro::Task<QString> LinkRepositoryImpl::saveLink(LinkEntity link) {
    const QString id = link.id();
    co_await wrapDatabaseFailure(m.links.insertLink(LinkMapper::toCompanion(link)),
                                 QStringLiteral("Failed to save link"));
    co_return id;
}

QCoro::Task<std::optional<LinkEntity>> LinkRepositoryImpl::completeLink(std::optional<LinkEntry> row) {
    if (!row)
        co_return std::nullopt;
    const QHash<QString, int> counts = co_await m.tags.getTagLinkCounts();
    const std::vector<Tag> tags = co_await m.tags.getTagsByLinkId(row->id);
    const std::vector<ExtractedUrl> urls = co_await m.links.getExtractedUrlsForLink(row->id);
    // A single link gets no list overlay: the detail screen asks for its translation itself.
    co_return LinkMapper::toEntity(*row, {countedTags(tags, counts), extractedUrls(urls), {}, {}});
}

QCoro::Task<std::optional<LinkEntity>> LinkRepositoryImpl::getLinkById(QString linkId, QString userId) {
    auto read = [](LinkRepositoryImpl* self, QString id,
                   QString user) -> QCoro::Task<std::optional<LinkEntity>> {
        co_return co_await self->completeLink(co_await self->m.links.getLinkById(id, user));
    };
    co_return co_await wrapDatabaseFailure(read(this, linkId, userId),
                                           QStringLiteral("Failed to get link by id"));
}

QCoro::Task<std::optional<LinkEntity>>
LinkRepositoryImpl::findByContentHash(QString contentHash, QString userId,
                                      std::optional<QString> workspaceId) {
    auto read = [](LinkRepositoryImpl* self, QString hash, QString user,
                   std::optional<QString> workspace) -> QCoro::Task<std::optional<LinkEntity>> {
        co_return co_await self->completeLink(
            co_await self->m.links.findByContentHash(hash, user, workspace));
    };
    co_return co_await wrapDatabaseFailure(read(this, contentHash, userId, workspaceId),
                                           QStringLiteral("Failed to find link by content hash"));
}

QCoro::Task<bool> LinkRepositoryImpl::updateLink(LinkEntity link) {
    // The row and its extracted URLs go in one transaction, so a link is never left with the URLs of another
    // version of it, and a link that is not stored gets no URL rows.
    LinkWithRelations write;
    write.link = LinkMapper::toCompanion(link);
    // A link changed from the one read writes only what changed: a sync or processing may have written the
    // row between the caller's read and this write, and those values must not be put back to what was read.
    const LinkEntity::Fields* before = link.readAs();
    if (before)
        keepChangedColumns(write.link, LinkMapper::toCompanion(LinkEntity(*before)));
    std::vector<ExtractedUrlsCompanion> urls;
    for (const ExtractedUrlEntity& url : link.extractedUrls())
        urls.push_back(LinkMapper::toCompanion(link.id(), url));
    write.extractedUrls = std::move(urls);
    LinksDao& links = m.links;
    const std::shared_ptr<QHash<QString, qint64>> firstChanges = m_firstChanges;
    const QString id = link.id();
    // The first change of a row read as confirmed: its counter is noted (see m_firstChanges). Read around the
    // write, the counter counts as this write's only when it rose by exactly one from a confirmed row: any
    // other change in between makes it rise by more.
    const bool firstChange = before && before->syncedAt && !link.syncedAt();
    const QString failed = QStringLiteral("Failed to update link");
    std::optional<LinkEntry> confirmed;
    if (firstChange) {
        QCoro::Task<std::optional<LinkEntry>> readBefore = links.getLinkRowById(id);
        confirmed = co_await wrapDatabaseFailure(std::move(readBefore), failed);
        if (confirmed && !confirmed->syncedAt)
            confirmed.reset();
    }
    const LinksDao::WriteMode mode = before ? LinksDao::WriteMode::UpdateChanged : LinksDao::WriteMode::Update;
    QCoro::Task<bool> writing = links.writeLinkWithRelations(mode, std::move(write));
    const bool written = co_await wrapDatabaseFailure(std::move(writing), failed);
    if (written && confirmed) {
        QCoro::Task<std::optional<LinkEntry>> readAfter = links.getLinkRowById(id);
        const std::optional<LinkEntry> after = co_await wrapDatabaseFailure(std::move(readAfter), failed);
        const qint64 rev = confirmed->localRev.value_or(0) + 1;
        if (after && !after->syncedAt && after->localRev.value_or(0) == rev)
            firstChanges->insert(id, rev);
    }
    co_return written;
}

QCoro::Task<int> LinkRepositoryImpl::deleteLink(QString linkId, QString userId) {
    const QString message = QStringLiteral("Failed to delete link");
    const std::optional<LinkEntry> before =
        co_await wrapDatabaseFailure(m.links.getLinkById(linkId, userId), message);
    const QDateTime now = m.clock.now().toUTC();
    const qint64 changed = co_await wrapDatabaseFailure(m.links.softDeleteLink(linkId, userId, now), message);
    if (changed > 0 && before) {
        const QString path = before->localMediaPath.value_or(QString());
        // Only documents go with their link; images and other media stay on disk.
        if (!path.isEmpty() && AppConstants::documentTypes().contains(before->sourceType)) {
            std::exception_ptr failure;
            try {
                co_await m.files.deleteDocument(path);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                AppLogger::error(QStringLiteral("Document cascade delete failed (non-fatal)"), kTag,
                                 {failure, {}, {}, {}});
        }
    }
    co_return int(changed);
}

// --- watched lists -----------------------------------------------------------------------------------------

// What a list resolution reads. Copied into every resolution, so that one still running when the repository
// has gone (a watch outlives it) touches only the database and the preference store.
struct LinkRepositoryImpl::ListSources {
    LinksDao* links;
    TagsDao* tags;
    PreferenceStore* preferences;
};

QCoro::Task<QList<LinkEntity>> LinkRepositoryImpl::resolveRows(ListSources sources,
                                                               std::vector<LinkEntry> rows) {
    const QHash<QString, int> counts = co_await sources.tags->getTagLinkCounts();
    QStringList ids;
    ids.reserve(qsizetype(rows.size()));
    for (const LinkEntry& row : rows)
        ids.push_back(row.id);

    QString mode = kOriginalMode;
    QString locale;
    try {
        if (sources.preferences) {
            mode = sources.preferences->getString(kListTextModeKey).value_or(kOriginalMode);
            locale = readContentLocale(*sources.preferences);
        }
    } catch (...) {
        // An unreadable preference store shows the original texts.
        mode = kOriginalMode;
    }
    QHash<QString, LinkLocaleText> overlays;
    if (mode == QLatin1String("translated") && !ids.isEmpty())
        overlays = co_await LinkLocaleTextsStore(sources.tags->attachedDatabase()).forLinks(locale, ids);

    const QHash<QString, std::vector<Tag>> tags = co_await sources.tags->tagsByLinkIds(ids);
    const QHash<QString, std::vector<ExtractedUrl>> urls =
        co_await sources.links->extractedUrlsByLinkIds(ids);

    QList<LinkEntity> list;
    list.reserve(qsizetype(rows.size()));
    for (const LinkEntry& row : rows) {
        LinkMapper::Extras extras;
        extras.tags = countedTags(tags.value(row.id), counts);
        extras.extractedUrls = extractedUrls(urls.value(row.id));
        const auto overlay = overlays.constFind(row.id);
        if (overlay != overlays.constEnd()) {
            extras.displayTitle = LinkLocaleTextsStore::translatedListTitle(
                row.bodyHash, mode, overlay->bodyHash, overlay->title);
            extras.displaySummary = LinkLocaleTextsStore::translatedListTitle(
                row.bodyHash, mode, overlay->bodyHash, overlay->contentSummary);
        }
        list.push_back(LinkMapper::toEntity(row, std::move(extras)));
    }
    co_return list;
}

LinkListWatch LinkRepositoryImpl::watchRows(std::unique_ptr<QueryWatch<std::vector<LinkEntry>>> query) {
    auto bridge = QueryWatchBridge<std::vector<LinkEntry>, QList<LinkEntity>>::create(
        std::move(query), [sources = ListSources{&m.links, &m.tags, m.preferences}](
                              std::vector<LinkEntry> rows) { return resolveRows(sources, std::move(rows)); });
    // What the list shows besides the link rows: a tag set or a translation changed on its own updates it
    // too.
    bridge->refreshOnWritesTo(m.tags.attachedDatabase(),
                              {QStringLiteral("tags"), QStringLiteral("link_tags"),
                               QStringLiteral("extracted_urls"), QStringLiteral("link_locale_texts")});
    return bridge->takeWatch();
}

LinkListWatch LinkRepositoryImpl::watchAllLinks(QString userId, LinkListScope scope) {
    if (!scope.workspaceId)
        return watchRows(m.links.watchAllLinks(userId));
    return watchRows(m.links.watchAllLinksInWorkspace(filterOf(userId, scope)));
}

LinkListWatch LinkRepositoryImpl::watchFavorites(QString userId, LinkListScope scope) {
    return watchRows(m.links.watchFavoriteLinksInWorkspace(filterOf(userId, scope)));
}

LinkListWatch LinkRepositoryImpl::watchLinksByCategory(QString categoryId, QString userId,
                                                       LinkListScope scope) {
    return watchRows(m.links.watchLinksByCategoryInWorkspace(categoryId, filterOf(userId, scope)));
}

LinkListWatch LinkRepositoryImpl::watchSearchResults(QString query, QString userId, LinkListScope scope) {
    return watchRows(m.links.searchLinksInWorkspace(query, filterOf(userId, scope)));
}

// --- counts and background bookkeeping ---------------------------------------------------------------------

QCoro::Task<int> LinkRepositoryImpl::countLinksInWorkspace(QString userId, QString workspaceId,
                                                           bool includeLegacyPersonal) {
    LinkListFilter filter{workspaceId, userId, includeLegacyPersonal, false, false};
    co_return int(co_await m.links.countLinksInWorkspace(filter));
}

QCoro::Task<std::optional<QString>> LinkRepositoryImpl::getProcessingState(QString linkId, QString userId) {
    co_return co_await wrapDatabaseFailure(m.links.getProcessingState(linkId, userId),
                                           QStringLiteral("Failed to get processing state"));
}

QCoro::Task<QStringList> LinkRepositoryImpl::getPendingProcessingIds(QString userId) {
    co_return co_await wrapDatabaseFailure(m.links.getPendingProcessingIds(userId),
                                           QStringLiteral("Failed to get pending processing IDs"));
}

QCoro::Task<int> LinkRepositoryImpl::resetStaleProcessingEntries(QString userId) {
    co_return int(co_await wrapDatabaseFailure(m.links.resetStaleProcessingEntries(userId),
                                               QStringLiteral("Failed to reset stale processing entries")));
}

QCoro::Task<void> LinkRepositoryImpl::markProcessingPermanentlyFailed(QString linkId, QString userId) {
    co_await wrapDatabaseFailure(m.links.markProcessingPermanentlyFailed(linkId, userId),
                                 QStringLiteral("Failed to mark processing permanently failed"));
}

QCoro::Task<QList<LinkEntity>> LinkRepositoryImpl::getLinksNeedingHealthCheck(QString userId) {
    const LinksDao::Rows rows =
        co_await wrapDatabaseFailure(m.links.getLinksNeedingHealthCheck(userId),
                                     QStringLiteral("Failed to get links needing health check"));
    QList<LinkEntity> links;
    for (const LinkEntry& row : rows)
        links.push_back(LinkMapper::toEntity(row));
    co_return links;
}

QCoro::Task<void> LinkRepositoryImpl::updateHealthCheck(QString linkId, QString userId, QDateTime checkedAt,
                                                        std::optional<int> statusCode) {
    co_await wrapDatabaseFailure(m.links.updateHealthCheck(linkId, userId, checkedAt, statusCode),
                                 QStringLiteral("Failed to update health check"));
}

QCoro::Task<int> LinkRepositoryImpl::getFileEntryCount(QString userId) {
    co_return int(co_await wrapDatabaseFailure(m.links.getFileEntryCount(userId),
                                               QStringLiteral("Failed to get file entry count")));
}

QCoro::Task<ProcessingStats> LinkRepositoryImpl::getProcessingStats(QString userId) {
    auto read = [](LinksDao* links, QString user) -> QCoro::Task<ProcessingStats> {
        ProcessingStats stats;
        stats.append({QStringLiteral("total"), int(co_await links->getTotalEntryCount(user))});
        stats.append({QStringLiteral("private_not_processed"),
                      int(co_await links->getPrivateNotProcessedEntryCount(user))});
        stats.append({QStringLiteral("processed"), int(co_await links->getProcessedEntryCount(user))});
        stats.append({QStringLiteral("pending"), int(co_await links->getPendingEntryCount(user))});
        stats.append({QStringLiteral("failed"), int(co_await links->getFailedEntryCount(user))});
        co_return stats;
    };
    co_return co_await wrapDatabaseFailure(read(&m.links, userId),
                                           QStringLiteral("Failed to get processing stats"));
}

QCoro::Task<std::optional<QString>> LinkRepositoryImpl::getOptimizedMediaPath(QString linkId,
                                                                              QString userId) {
    std::exception_ptr failure;
    try {
        const std::optional<LinkEntity> link = co_await getLinkById(linkId, userId);
        const QString relative = link ? link->localMediaPath().value_or(QString()) : QString();
        if (!relative.isEmpty()) {
            // The stored path goes through the file service, which refuses paths that lead out of the
            // application's folders.
            const std::optional<QString> path = co_await m.files.getDocumentPath(relative);
            if (!path)
                co_return std::nullopt;
            if (link->sourceType() == QLatin1String("image"))
                co_return co_await ImageOptimizer::optimizeForOcr(*path);
            co_return path;
        }
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    AppLogger::error(QStringLiteral("Failed to get optimized media path"), kTag, {failure, {}, {}, {}});
    co_return std::nullopt;
}

// --- server actions ----------------------------------------------------------------------------------------

QCoro::Task<QString> LinkRepositoryImpl::copyLink(QString linkId, QString targetWorkspaceId,
                                                  std::shared_ptr<RequestCancel> cancel,
                                                  bool preservePrivate) {
    co_return co_await transfer(Transfer::copy, linkId, targetWorkspaceId, cancel, preservePrivate);
}

QCoro::Task<QString> LinkRepositoryImpl::moveLink(QString linkId, QString targetWorkspaceId,
                                                  std::shared_ptr<RequestCancel> cancel,
                                                  bool preservePrivate) {
    co_return co_await transfer(Transfer::move, linkId, targetWorkspaceId, cancel, preservePrivate);
}

QCoro::Task<QString> LinkRepositoryImpl::transfer(Transfer kind, QString linkId, QString targetWorkspaceId,
                                                  std::shared_ptr<RequestCancel> cancel,
                                                  bool preservePrivate) {
    const QString failed = kind == Transfer::copy ? QStringLiteral("Failed to copy link")
                                                  : QStringLiteral("Failed to move link");
    const QString authRequired = QStringLiteral("Authentication required");
    if (!m.auth)
        throw NetworkException(authRequired);
    std::optional<UserEntity> user;
    try {
        user = co_await m.auth->getCurrentUser();
    } catch (...) {
        rethrowWrapped<NetworkException>(failed);
    }
    if (!user)
        throw NetworkException(authRequired);
    if (!m.remote)
        throw NetworkException(QStringLiteral("Link remote source not configured"));

    CancelToken token;
    if (cancel)
        cancel->bind([token]() mutable { token.cancel(); });

    // Sent once: the server creates or moves something, so a time-out is never answered with a second try.
    std::optional<MobileLinkRecord> record;
    try {
        const std::optional<CancelToken> requestToken = token;
        if (kind == Transfer::copy)
            record.emplace(
                co_await m.remote->copyLink(linkId, requestToken, preservePrivate, targetWorkspaceId));
        else
            record.emplace(
                co_await m.remote->moveLink(linkId, requestToken, preservePrivate, targetWorkspaceId));
    } catch (const QuillmereApiException& error) {
        throw NetworkException(error.message(), std::current_exception());
    } catch (...) {
        rethrowWrapped<NetworkException>(failed);
    }

    const QString resultId = record->id();
    const LinksCompanion row = MobileLinkRecordToCompanion::toLinksCompanion(*record, m.clock);
    const QString userId = user->id();
    const QDateTime now = m.clock.now().toUTC();
    LinksDao* links = &m.links;
    TagsDao* tags = &m.tags;
    // The row and its tags in the target workspace land together or not at all.
    auto write = [links, tags, row, linkId, resultId, targetWorkspaceId, userId,
                  now](QueryExecutor& tx) -> QCoro::Task<void> {
        co_await links->on(tx).upsertLink(row);
        co_await rebindLinkTagsToWorkspace(tags->on(tx), linkId, resultId, targetWorkspaceId, userId, now);
    };
    try {
        co_await m.tags.attachedDatabase().transaction(std::move(write));
    } catch (...) {
        rethrowWrapped<NetworkException>(failed);
    }
    co_return resultId;
}

QCoro::Task<LinkLocaleTexts> LinkRepositoryImpl::requestTranslation(QString linkId, QString locale) {
    if (!m.remote)
        throw NetworkException(QStringLiteral("Link remote source not configured"));
    const QJsonObject answer = co_await m.remote->requestTranslation(linkId, locale);
    const auto answered = [&answer](const char* key) { return answerText(answer.value(QLatin1String(key))); };

    QJsonObject row;
    row.insert(QStringLiteral("link_id"), linkId);
    const std::optional<QString> answeredLocale = answered("locale");
    row.insert(QStringLiteral("locale"),
               answeredLocale && !answeredLocale->isEmpty() ? *answeredLocale : locale);
    for (const char* key : {"body_hash", "title", "content_summary", "description", "source_language"})
        row.insert(QLatin1String(key), answer.value(QLatin1String(key)));
    co_await LinkLocaleTextsStore(m.tags.attachedDatabase()).upsert(row);

    co_return localeTextsOf(answered("title"), answered("content_summary"), answered("description"),
                            answered("source_language"), answered("body_hash"));
}

QCoro::Task<std::optional<LinkLocaleTexts>>
LinkRepositoryImpl::freshTranslation(QString linkId, QString locale, std::optional<QString> bodyHash) {
    if (!bodyHash || bodyHash->isEmpty())
        co_return std::nullopt;
    const std::optional<LinkLocaleText> stored =
        co_await LinkLocaleTextsStore(m.tags.attachedDatabase()).find(linkId, locale);
    if (!stored || stored->bodyHash != *bodyHash)
        co_return std::nullopt;
    co_return localeTextsOf(stored->title, stored->contentSummary, stored->description,
                            stored->sourceLanguage, stored->bodyHash);
}

QCoro::Task<void> LinkRepositoryImpl::setContentLanguage(QString linkId, std::optional<QString> language,
                                                         bool relabelOnly) {
    if (!m.remote)
        co_return;
    // The row as the caller's relabel left it, marked as possibly taken before the request leaves: a change
    // made while the server is asked is not the relabel, and a failure (or a lost answer, or the end of this
    // process) needs nothing more, since a relabel the server did not take still goes out with the next sync.
    LinksDao& links = m.links;
    const Clock& clock = m.clock;
    std::shared_ptr<MobileLinkActionsRemoteSource> remote = m.remote;
    // The relabel was the row's first change since the server had it only when the caller's write left the
    // counter noted for it; whether it still is the only one is told from the row as it is marked.
    std::optional<qint64> relabelRev;
    if (relabelOnly && m_firstChanges->contains(linkId))
        relabelRev = m_firstChanges->value(linkId);
    const std::optional<LinkEntry> relabelled = co_await links.markRelabelBeingSent(linkId, relabelRev);
    co_await remote->setContentLanguage(linkId, language);
    // The server's row now carries the relabel at a version of its own. When the relabel was all the row
    // waited for, it must not be kept as an edit to send later (it would outrank what others change after it).
    if (relabelled && !relabelled->syncedAt && relabelRev && relabelled->localRev.value_or(0) == *relabelRev) {
        co_await links.settleServerRelabel(linkId, *relabelRev,
                                           syncConfirmedAt(clock.now().toUTC(), relabelled->updatedAt));
    }
}

} // namespace qm
