/*
 * Serves the link list to a view, reading the database page by page and following its changes.
 * setRequest(), table updates, refresh() and fetchMore() only leave flags; a single pump()
 * coroutine works them off, one readPage() at a time. A window read replaces the rows or is merged
 * into them by applyWindow(), and a further page goes through appendPage(). Each request raises
 * m_generation, by which a read that belongs to an older request is recognised and dropped. Code
 * that resumes after a database read first tests whether the model still exists.
 */
#include "presentation/state/link_list_model.h"

#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/display_text.h"
#include "core/utils/next_emission.h"
#include "data/database/app_database.h"
#include "data/database/daos/sql_text.h"
#include "data/database/daos/tags_dao.h"
#include "data/database/tables/link_tags_table.h"
#include "data/database/tables/tags_table.h"
#include "data/mappers/link_mapper.h"
#include "data/repositories/link_locale_texts_store.h"
#include "domain/entities/link_entity.h"
#include "presentation/helpers/user_error_text.h"

#include <QVariantMap>

#include <algorithm>

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("LinkListProvider");

// No text becomes an invalid QVariant, which a view can tell from an empty string.
QVariant optionalText(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

// Compares the three values TagsRole hands out, position by position, so a changed order counts as
// a difference too.
bool sameTags(const QList<TagEntity>& a, const QList<TagEntity>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id() != b[i].id() || a[i].name() != b[i].name() || a[i].linkCount() != b[i].linkCount())
            return false;
    }
    return true;
}

// Positions (in `sequence`) of one longest strictly increasing subsequence.
std::vector<bool> longestIncreasing(const std::vector<int>& sequence) {
    // tailIndex[k] is the index of the smallest value that ends an increasing run of length k + 1,
    // and previous[] links each index to the one before it in its run. For {2, 0, 1}, 0 replaces 2
    // as the end of length 1, then 1 extends it; walking back from 1 keeps the last two positions.
    std::vector<int> tailIndex;
    std::vector<int> previous(sequence.size(), -1);
    for (size_t i = 0; i < sequence.size(); ++i) {
        // The values at the tail indexes are always increasing, which is what makes the binary
        // search valid.
        auto it = std::lower_bound(tailIndex.begin(), tailIndex.end(), sequence[i],
                                   [&](int index, int value) { return sequence[size_t(index)] < value; });
        if (it != tailIndex.begin())
            previous[i] = *(it - 1);
        if (it == tailIndex.end())
            tailIndex.push_back(int(i));
        else
            *it = int(i);
    }
    std::vector<bool> kept(sequence.size(), false);
    for (int i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[size_t(i)])
        kept[size_t(i)] = true;
    return kept;
}

} // namespace

// Models given the same tagCounts share their counts; without one the model makes its own.
LinkListModel::LinkListModel(AppDatabase& database, QObject* parent, int pageSize,
                             std::shared_ptr<TagLinkCountCache> tagCounts)
    : QAbstractListModel(parent), m_database(&database), m_pageSize(pageSize),
      m_tagCounts(tagCounts ? std::move(tagCounts) : std::make_shared<TagLinkCountCache>()) {
    connect(&database, &Database::tablesUpdated, this, &LinkListModel::onTablesUpdated);
}

LinkListModel::~LinkListModel() = default;

void LinkListModel::setRequest(std::optional<LinkListRequest> optionalRequest) {
    // Setting an equal request reads nothing; refresh() is the way to force a read.
    if (m_request == optionalRequest)
        return;
    // Makes a read still in flight outdated, and drops a next page that was wanted for the old
    // request.
    ++m_generation;
    m_wantMore = false;
    if (!optionalRequest) {
        m_request.reset();
        beginResetModel();
        m_items.clear();
        m_hasMore = false;
        endResetModel();
        // The empty list counts as the answer to this generation, because pump() does not read
        // without a request.
        m_shownGeneration = m_generation;
        setLoading(false);
        setError(nullptr);
        Q_EMIT countChanged();
        return;
    }
    LinkListRequest& request = *optionalRequest;
    AppLogger::log(QStringLiteral("linkListProvider rebuilding — userId=%1, workspaceId=%2, filter=%3, "
                                  "privateOnly=%4, filesOnly=%5, sort=%6/%7")
                       .arg(request.userId, request.scope.workspaceId, request.filter.describe(),
                            request.onlyPrivate ? QStringLiteral("true") : QStringLiteral("false"),
                            request.onlyFiles ? QStringLiteral("true") : QStringLiteral("false"),
                            toString(request.sort.field), toString(request.sort.direction)),
                   kLogTag);
    // Another user's list (a sign-out, a sign-in) does not stay on screen while this one's loads: the rows
    // the model shows are the previous user's alone.
    if (m_request && m_request->userId != request.userId && !m_items.empty()) {
        beginResetModel();
        m_items.clear();
        m_hasMore = false;
        endResetModel();
        Q_EMIT countChanged();
    }
    // For the same user the old rows stay visible until the new ones arrive. m_shownGeneration
    // lags behind until then, which keeps canFetchMore() false.
    m_request = std::move(optionalRequest);
    setLoading(true);
    schedule();
}

QCoro::Task<void> LinkListModel::refresh() {
    QPointer<LinkListModel> self(this);
    schedule();
    // Tested in a loop, since another pump may have started before this coroutine resumes. Without
    // a request and with no pump running it returns at once.
    while (self && self->m_pumping)
        co_await nextEmission(self.data(), &LinkListModel::settled);
}

void LinkListModel::onTablesUpdated(const QSet<QString>& tables) {
    const bool linkTags = tables.contains(LinkTagsTable::actualTableName());
    if (linkTags) {
        // Dropped before the reread is scheduled, so that it counts anew. The raised epoch tells a
        // count query already under way, in whichever model shares the cache, not to store its
        // result.
        m_tagCounts->counts.clear();
        ++m_tagCounts->epoch;
    }
    if (linkTags || tables.contains(LinksTable::actualTableName()) ||
        tables.contains(TagsTable::actualTableName()) ||
        (m_listTextPreferences && tables.contains(QStringLiteral("link_locale_texts"))))
        schedule();
}

void LinkListModel::schedule() {
    if (!m_request)
        return;
    // Only a flag: several table changes during one read lead to a single reread after it. A
    // running pump sees the flag in its loop condition, so a second one must not be started.
    m_windowDirty = true;
    if (!m_pumping)
        pump();
}

QCoro::Task<void> LinkListModel::pump() {
    QPointer<LinkListModel> self(this);
    m_pumping = true;
    // Every step checks `self` first; the other members may be read only while the model exists.
    while (self && self->m_database && self->m_request && (self->m_windowDirty || self->m_wantMore)) {
        const quint64 generation = m_generation;
        const bool reset = generation != m_shownGeneration;
        const bool window = m_windowDirty;
        LinkListQuery query(*m_request);
        std::optional<LinkListCursor> after;
        int limit = m_pageSize;
        // A due window goes before a wanted page. m_wantMore stays set and is served on a later
        // turn, after the rows are up to date.
        if (window) {
            // Lowered before the read, so a change that arrives during it raises the flag again
            // and is not missed.
            m_windowDirty = false;
            // A reread covers everything on screen: with pages of 50, 120 shown rows are read with
            // a limit of 120, and 10 shown rows with 50. A new request starts with one page.
            if (!reset)
                limit = std::max(m_pageSize, int(m_items.size()));
        } else {
            m_wantMore = false;
            if (m_items.empty())
                continue;
            // The next page continues behind the last shown row. The id goes with the sort key
            // because several rows can share a key.
            after = LinkListCursor{m_items.back().sortKey, m_items.back().row.id};
        }
        Page page;
        std::exception_ptr failure;
        try {
            page = co_await readPage(std::move(query), after, limit);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (generation != m_generation)
            continue; // a newer request came meanwhile; its read is already due
        if (failure) {
            AppLogger::log(QStringLiteral("Link list read failed"), kLogTag);
            // The rows shown stay. The flag is already lowered, so the read is not repeated until
            // something schedules it; after a failed first read m_shownGeneration still lags, and
            // the next read is again a reset.
            setError(failure);
            if (reset)
                setLoading(false);
            continue;
        }
        setError(nullptr);
        const int before = rowCount();
        if (window) {
            if (reset) {
                beginResetModel();
                m_items = std::move(page.items);
                endResetModel();
                m_shownGeneration = generation;
                setLoading(false);
            } else {
                applyWindow(std::move(page.items));
            }
        } else {
            appendPage(std::move(page.items));
        }
        // Set for all three ways of taking in rows, and before countChanged, so listeners find
        // canFetchMore() up to date.
        m_hasMore = page.full;
        if (rowCount() != before)
            Q_EMIT countChanged();
        Q_EMIT windowUpdated();
    }
    if (!self)
        co_return;
    // Lowered before the signal: a listener that schedules a read from settled() must be able to
    // start a new pump. The signal also follows failed reads, so refresh() does not wait for ever.
    m_pumping = false;
    Q_EMIT settled();
}

QCoro::Task<LinkListModel::Page> LinkListModel::readPage(LinkListQuery query,
                                                         std::optional<LinkListCursor> after, int limit) {
    // The model may be destroyed while the database reads (its screen closed): after each read nothing of
    // it is touched unless it is still there.
    QPointer<LinkListModel> self(this);
    QPointer<AppDatabase> database = m_database;
    // Some queries need a first statement that finds the matching link ids. Its result must be
    // handed back to the query before page() builds the main statement.
    if (const std::optional<SqlStatement> probe = query.searchProbe()) {
        const SqlResult found = co_await database->select(probe->sql, probe->args);
        if (!self || !database)
            co_return Page{};
        QStringList linkIds;
        linkIds.reserve(qsizetype(found.rowCount()));
        for (size_t i = 0; i < found.rowCount(); ++i)
            linkIds << readText(found.at(i, 0));
        query.useSearchProbe(std::move(linkIds));
    }
    const SqlStatement statement = query.page(after, limit);
    const SqlResult result = co_await database->select(statement.sql, statement.args);
    if (!self || !database)
        co_return Page{};
    Page page;
    std::vector<LinkEntry> rows = LinksTable::mapAll(result);
    // The sort key is taken from the result next to the mapped row, paired by index; the last one
    // becomes the cursor of the next page.
    const int keyColumn = result.columnIndex(QLatin1String(LinkListQuery::kSortKeyColumn));
    page.items.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        page.items.push_back(Item{std::move(rows[i]), result.at(i, keyColumn), {}});
    // A page that reaches the limit suggests there is more. If exactly 50 links exist and the
    // limit is 50, the next page comes back empty, is not full, and ends the fetching. Measured
    // before appendPage() drops duplicates, so these do not end it early.
    page.full = int(page.items.size()) >= limit;
    // Works on the page in this coroutine's frame, which stays alive because the call is awaited
    // on the spot.
    co_await attachTags(page.items);
    if (!self)
        co_return Page{};
    co_await attachListTitles(page.items);
    co_return page;
}

QCoro::Task<void> LinkListModel::attachListTitles(std::vector<Item>& items) {
    if (items.empty() || !m_listTextPreferences)
        co_return;
    QString mode;
    QString locale;
    try {
        mode = m_listTextPreferences->getString(QStringLiteral("list_text_mode")).value_or(QString());
        locale = readContentLocale(*m_listTextPreferences);
    } catch (...) {
        co_return; // an unreadable store shows the stored titles
    }
    // Any other mode, or none stored, leaves before the database is asked.
    if (mode != QLatin1String("translated"))
        co_return;
    QPointer<LinkListModel> self(this);
    QPointer<AppDatabase> database = m_database;
    const QStringList ids = idsOf(items);
    // The temporary store lives to the end of the full expression, and so through the await.
    const QHash<QString, LinkLocaleText> overlays = co_await LinkLocaleTextsStore(*database).forLinks(locale, ids);
    if (!self || !database)
        co_return;
    for (Item& item : items) {
        const auto overlay = overlays.constFind(item.row.id);
        // An item without an overlay keeps displayTitle unset, for which ListTitleRole gives the
        // stored title.
        if (overlay != overlays.constEnd())
            item.displayTitle = LinkLocaleTextsStore::translatedListTitle(item.row.bodyHash, mode, overlay->bodyHash,
                                                                          overlay->title);
    }
}

QCoro::Task<void> LinkListModel::attachTags(std::vector<Item>& items) {
    if (items.empty())
        co_return;
    QPointer<LinkListModel> self(this);
    QPointer<AppDatabase> database = m_database;
    const QStringList ids = idsOf(items);
    const QHash<QString, std::vector<Tag>> tagsByLink = co_await database->tagsDao().tagsByLinkIds(ids);
    if (!self || !database)
        co_return;

    // Counts of the tags not known yet; a change of link_tags meanwhile makes them stale, so they are
    // used for this read but not kept.
    QStringList uncounted;
    for (const auto& tags : tagsByLink) {
        for (const Tag& tag : tags) {
            if (!m_tagCounts->counts.contains(tag.id) && !uncounted.contains(tag.id))
                uncounted << tag.id;
        }
    }
    const std::shared_ptr<TagLinkCountCache> cache = m_tagCounts;
    // A copy for this read: if link_tags changes during the awaits below, the shared counts are
    // emptied, but the counts needed here remain.
    QHash<QString, int> counts = cache->counts;
    if (!uncounted.isEmpty()) {
        // Compared again after the queries; only if it is unchanged do the fresh counts go into
        // the cache.
        const quint64 epoch = cache->epoch;
        QHash<QString, int> fresh;
        // Split so that one statement never has more than kLinkIdChunkSize placeholders.
        for (qsizetype start = 0; start < uncounted.size(); start += TagsDao::kLinkIdChunkSize) {
            const QStringList chunk = uncounted.mid(start, TagsDao::kLinkIdChunkSize);
            SqlArgs args(chunk.begin(), chunk.end());
            const SqlResult result = co_await database->select(
                QStringLiteral("SELECT tag_id, link_count FROM tag_link_counts WHERE tag_id IN (") +
                    sqltext::placeholders(chunk.size()) + QLatin1Char(')'),
                std::move(args));
            if (!self)
                co_return;
            for (size_t i = 0; i < result.rowCount(); ++i)
                fresh.insert(readText(result.at(i, 0)), int(readInteger(result.at(i, 1))));
        }
        for (const QString& id : uncounted) {
            // A tag without a row in tag_link_counts counts as 0, and the 0 is cached too, which
            // saves asking for it again.
            const int count = fresh.value(id, 0);
            counts.insert(id, count);
            if (epoch == cache->epoch)
                cache->counts.insert(id, count);
        }
    }

    for (Item& item : items) {
        const auto found = tagsByLink.constFind(item.row.id);
        if (found == tagsByLink.cend())
            continue;
        for (const Tag& tag : *found) {
            item.tags.append(TagEntity({.id = tag.id,
                                        .userId = tag.userId,
                                        .name = tag.name,
                                        .createdAt = tag.createdAt,
                                        .workspaceId = tag.workspaceId,
                                        .linkCount = counts.value(tag.id)}));
        }
        // Most used tags first. The sort is stable, so equal counts keep the order in which the
        // tags were read: 2, 5, 2 becomes 5, 2, 2 with the two 2s in their former order.
        std::stable_sort(item.tags.begin(), item.tags.end(), [](const TagEntity& a, const TagEntity& b) {
            return a.linkCount() > b.linkCount();
        });
    }
}

void LinkListModel::applyWindow(std::vector<Item> fresh) {
    // Turns the shown rows into the fresh ones by removals, insertions and change signals instead
    // of a reset, so a view can keep its place. From A, B, C to C, A, D: the old positions of C
    // and A are 2 and 0, of which only A's is kept. B and C are removed together, then C is
    // inserted at 0 and D at 2.
    QHash<QString, int> oldPosition;
    oldPosition.reserve(qsizetype(m_items.size()));
    for (size_t i = 0; i < m_items.size(); ++i)
        oldPosition.insert(m_items[i].row.id, int(i));

    // Rows present before and after whose relative order holds stay; every other old row is removed and
    // every other new row inserted (a row whose sort key moved it is both).
    std::vector<int> keptOld;
    std::vector<int> keptNew;
    for (size_t i = 0; i < fresh.size(); ++i) {
        const int old = oldPosition.value(fresh[i].row.id, -1);
        if (old >= 0) {
            keptOld.push_back(old);
            keptNew.push_back(int(i));
        }
    }
    // keptOld lists old positions in the new order, so an increasing run in it is a set of rows
    // whose order did not change. The longest one leaves the fewest rows to move.
    const std::vector<bool> stable = longestIncreasing(keptOld);
    std::vector<bool> oldStays(m_items.size(), false);
    std::vector<bool> newStays(fresh.size(), false);
    for (size_t k = 0; k < keptOld.size(); ++k) {
        if (stable[k]) {
            oldStays[size_t(keptOld[k])] = true;
            newStays[size_t(keptNew[k])] = true;
        }
    }

    // Removals, last range first so that earlier positions stay valid.
    for (int end = int(m_items.size()) - 1; end >= 0;) {
        if (oldStays[size_t(end)]) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !oldStays[size_t(first - 1)])
            --first;
        // Qt requires the begin call before the rows change and the end call after, with exactly
        // this range in between.
        beginRemoveRows({}, first, end);
        m_items.erase(m_items.begin() + first, m_items.begin() + end + 1);
        endRemoveRows();
        end = first - 1;
    }

    // Insertions in order; the stayed rows are already in their new relative order.
    for (int i = 0; i < int(fresh.size());) {
        if (newStays[size_t(i)]) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < int(fresh.size()) && !newStays[size_t(last + 1)])
            ++last;
        // Everything before i is already in its final place, so an index in `fresh` is also the
        // position in m_items.
        beginInsertRows({}, i, last);
        // Moves out only rows that did not stay; the loop below still reads the stayed ones from
        // `fresh`.
        m_items.insert(m_items.begin() + i, std::make_move_iterator(fresh.begin() + i),
                       std::make_move_iterator(fresh.begin() + last + 1));
        endInsertRows();
        i = last + 1;
    }

    // Changed contents of the rows that stayed, one signal per contiguous range.
    int rangeStart = -1;
    // Runs one step past the last row, where `changed` is false, to close a range that reaches the
    // end. Changes in rows 1, 2 and 4 give the signals 1 to 2 and 4 to 4.
    for (int i = 0; i <= int(fresh.size()); ++i) {
        bool changed = false;
        if (i < int(fresh.size()) && newStays[size_t(i)]) {
            Item& shown = m_items[size_t(i)];
            Item& incoming = fresh[size_t(i)];
            changed = !(shown.row == incoming.row) || !sameTags(shown.tags, incoming.tags) ||
                      shown.displayTitle != incoming.displayTitle;
            // An unchanged row still takes the new sort key, because the last row's key is the
            // cursor for the next page.
            if (changed)
                shown = std::move(incoming);
            else
                shown.sortKey = incoming.sortKey;
        }
        if (changed && rangeStart < 0)
            rangeStart = i;
        if (!changed && rangeStart >= 0) {
            Q_EMIT dataChanged(index(rangeStart), index(i - 1));
            rangeStart = -1;
        }
    }
}

void LinkListModel::appendPage(std::vector<Item> page) {
    // A row already shown (a write moved it between the reads) is not shown twice.
    QSet<QString> shown;
    for (const Item& item : m_items)
        shown.insert(item.row.id);
    std::erase_if(page, [&](const Item& item) { return shown.contains(item.row.id); });
    // beginInsertRows() must not be called for an empty range, which a page of duplicates alone
    // would give.
    if (page.empty())
        return;
    const int first = int(m_items.size());
    beginInsertRows({}, first, first + int(page.size()) - 1);
    m_items.insert(m_items.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}

int LinkListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant LinkListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const Item& item = m_items[size_t(index.row())];
    const LinkEntry& row = item.row;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case ListTitleRole: {
        // A missing or blank translation falls back to the stored title.
        const QString translated = item.displayTitle.value_or(QString()).trimmed();
        return translated.isEmpty() ? row.title : translated;
    }
    case SaverUserIdRole:
        return row.userId;
    case ProcessingErrorRole:
        return optionalText(row.aiProcessingError);
    case SyncBlockedReasonRole:
        return optionalText(row.syncBlockedReason);
    case IdRole:
        return row.id;
    case UrlRole:
        return optionalText(row.url);
    case DescriptionRole:
        return optionalText(row.description);
    case ContentSummaryRole:
        return optionalText(row.contentSummary);
    case SourceTypeRole:
        return row.sourceType;
    case ContentTypeRole:
        // Worked out from three columns at each call, not stored with the row.
        return int(classifyContentType(row.sourceType, row.url, row.localMediaPath));
    case CategoryIdRole:
        return optionalText(row.categoryId);
    case WorkspaceIdRole:
        return optionalText(row.workspaceId);
    case IsFavoriteRole:
        return row.isFavorite;
    case IsReadRole:
        return row.isRead;
    case IsPrivateRole:
        return row.isPrivate;
    case CreatedAtRole:
        return row.createdAt;
    case UpdatedAtRole:
        return row.updatedAt;
    case ProcessingStateRole:
        return row.aiProcessingState;
    case LocalMediaPathRole:
        return optionalText(row.localMediaPath);
    case RemoteMediaPathRole:
        return optionalText(row.remoteMediaPath);
    case OriginalFileNameRole:
        return optionalText(row.originalFileName);
    case TagsRole: {
        QVariantList tags;
        tags.reserve(item.tags.size());
        for (const TagEntity& tag : item.tags) {
            tags.append(QVariantMap{{QStringLiteral("id"), tag.id()},
                                    {QStringLiteral("name"), tag.name()},
                                    {QStringLiteral("linkCount"), tag.linkCount()}});
        }
        return tags;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> LinkListModel::roleNames() const {
    return {{IdRole, "linkId"},
            {TitleRole, "title"},
            {UrlRole, "url"},
            {DescriptionRole, "description"},
            {ContentSummaryRole, "contentSummary"},
            {SourceTypeRole, "sourceType"},
            {ContentTypeRole, "contentType"},
            {CategoryIdRole, "categoryId"},
            {WorkspaceIdRole, "workspaceId"},
            {IsFavoriteRole, "isFavorite"},
            {IsReadRole, "isRead"},
            {IsPrivateRole, "isPrivate"},
            {CreatedAtRole, "createdAt"},
            {UpdatedAtRole, "updatedAt"},
            {ProcessingStateRole, "processingState"},
            {LocalMediaPathRole, "localMediaPath"},
            {RemoteMediaPathRole, "remoteMediaPath"},
            {TagsRole, "tags"},
            {ListTitleRole, "listTitle"},
            {SaverUserIdRole, "saverUserId"},
            {ProcessingErrorRole, "processingError"},
            {SyncBlockedReasonRole, "syncBlockedReason"},
            {OriginalFileNameRole, "originalFileName"}};
}

bool LinkListModel::canFetchMore(const QModelIndex& parent) const {
    // No more rows while the first read of a newer request is outstanding: the rows shown are
    // still the old request's, and their last key would be a wrong place to continue from.
    return !parent.isValid() && m_hasMore && m_shownGeneration == m_generation;
}

void LinkListModel::fetchMore(const QModelIndex& parent) {
    // Views may ask repeatedly while scrolling; one wanted page at a time is enough.
    if (!canFetchMore(parent) || m_wantMore)
        return;
    m_wantMore = true;
    if (!m_pumping)
        pump();
}

LinkEntity LinkListModel::linkAt(int row) const {
    // at() throws std::out_of_range for a row that is not there, including a negative one, which
    // becomes a huge index.
    const Item& item = m_items.at(size_t(row));
    return LinkMapper::toEntity(item.row, {.tags = item.tags});
}

QStringList LinkListModel::idsOf(const std::vector<Item>& items) {
    QStringList ids;
    ids.reserve(qsizetype(items.size()));
    for (const Item& item : items)
        ids << item.row.id;
    return ids;
}

QStringList LinkListModel::ids() const {
    return idsOf(m_items);
}

QString LinkListModel::errorText() const {
    return userErrorText(m_error);
}

void LinkListModel::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void LinkListModel::setError(std::exception_ptr error) {
    const bool had = bool(m_error);
    m_error = std::move(error);
    // Two errors are not compared, so each new failure signals, as does clearing one. Clearing
    // when there was none, as after an ordinary read, stays silent.
    if (had || m_error)
        Q_EMIT errorChanged();
}

} // namespace qm
