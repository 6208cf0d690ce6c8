/*
 * Builds a database for each test, fills it with links described as FixtureLink, and computes in
 * memory the list a LinkListModel should show for a request. SetUp opens the database, the insert
 * methods write through the DAOs, and everyLink and deletedIds read back what was stored as input
 * for expectedIds. That function works only on entities, so its answer is independent of the
 * paging and sorting the model does. settle and fetchAll drive the model's asynchronous reads from
 * plain test code by running an event loop.
 */
#include "library_fixture.h"

#include "core/utils/app_logger.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/mappers/link_mapper.h"
#include "domain/entities/link_entity.h"
#include "presentation/state/link_list_model.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace qmtest {

namespace {
// FixtureLink's created and updated are seconds added to this instant: created = 10 is stored as
// 00:00:10 UTC on that day. Equal offsets therefore give equal timestamps, which the tie cases
// rely on.
const QDateTime kEpoch = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
}

// Logging is silenced before the database opens, so that messages from opening stay out of the
// test output too. A derived fixture must call this first, because insert and the read methods
// need an open database.
void LibraryTest::SetUp() {
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    const QString path = tempRoot() + QStringLiteral("/library.db");
    db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
    runTask(db->open());
}

// The close is run to its end before the object goes, and the console writer is put back last so
// that anything logged while closing stays silent.
void LibraryTest::TearDown() {
    runTask(db->close());
    db.reset();
    qm::AppLogger::setConsoleWriter(nullptr);
}

void LibraryTest::exec(const QString& sql) {
    runTask(db->execute(sql));
}

void LibraryTest::insert(const FixtureLink& link) {
    qm::LinksCompanion row = qm::LinksCompanion::insert(link.title);
    row.id = link.id;
    row.userId = link.user;
    row.workspaceId = qm::Value<QString>::fromOptional(link.workspace);
    row.url = qm::Value<QString>::fromOptional(link.url);
    row.sourceType = link.sourceType;
    row.localMediaPath = qm::Value<QString>::fromOptional(link.localMediaPath);
    row.description = qm::Value<QString>::fromOptional(link.description);
    row.contentSummary = qm::Value<QString>::fromOptional(link.summary);
    row.categoryId = qm::Value<QString>::fromOptional(link.category);
    row.isFavorite = link.favorite;
    row.isPrivate = link.isPrivate;
    row.isDeleted = link.deleted;
    row.createdAt = kEpoch.addSecs(link.created);
    row.updatedAt = kEpoch.addSecs(link.updated);
    runTask(db->linksDao().insertLink(row));
    // Each tag string serves as the tag's id, and its name is derived from it: "t1" is stored as
    // "name t1". When several links share a tag, OR IGNORE keeps the first row, so the tag's user
    // and workspace are those of the first link that used it.
    for (const QString& tag : link.tags) {
        runTask(db->execute(
            QStringLiteral("INSERT OR IGNORE INTO tags (id, user_id, workspace_id, name, created_at) "
                           "VALUES (?, ?, ?, ?, 0)"),
            qm::sqlArgs(tag, link.user, link.workspace.value_or(link.user), QStringLiteral("name ") + tag)));
        runTask(db->tagsDao().addTagToLink(link.id, tag));
    }
}

void LibraryTest::insertAll(const QList<FixtureLink>& links) {
    for (const FixtureLink& link : links)
        insert(link);
}

QList<qm::LinkEntity> LibraryTest::everyLink() {
    const auto rows =
        runTask(qm::TableAccess::select<qm::LinksTable>(*db, QStringLiteral("SELECT * FROM links")));
    QStringList ids;
    for (const auto& row : rows)
        ids << row.id;
    // Tags are read for all ids in one query. A link without tags has no entry, and value() then
    // yields an empty list.
    const auto tags = runTask(db->tagsDao().tagsByLinkIds(ids));
    QList<qm::LinkEntity> links;
    for (const auto& row : rows) {
        QList<qm::TagEntity> linkTags;
        for (const qm::Tag& tag : tags.value(row.id))
            linkTags.append(qm::TagEntity({.id = tag.id, .userId = tag.userId, .name = tag.name}));
        links.append(qm::LinkMapper::toEntity(row, {.tags = linkTags}));
    }
    return links;
}

QSet<QString> LibraryTest::deletedIds() {
    const qm::SqlResult result =
        runTask(db->select(QStringLiteral("SELECT id FROM links WHERE is_deleted = 1")));
    QSet<QString> ids;
    for (size_t i = 0; i < result.rowCount(); ++i)
        ids.insert(qm::readText(result.at(i, 0)));
    return ids;
}

// The idle check must come first: a model with nothing left to do would not emit settled again,
// and the loop would run into the timeout. The loop is the timer's context object, so an unfired
// timer cannot call the lambda after this function has returned.
void settle(qm::LinkListModel& model) {
    if (model.isIdle())
        return;
    QEventLoop loop;
    QObject::connect(&model, &qm::LinkListModel::settled, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, [&] {
        ADD_FAILURE() << "the list never settled";
        loop.quit();
    });
    loop.exec();
}

void fetchAll(qm::LinkListModel& model) {
    // The first page has to be in before canFetchMore is asked.
    settle(model);
    while (model.canFetchMore({})) {
        model.fetchMore({});
        settle(model);
    }
}

QStringList expectedIds(const QList<qm::LinkEntity>& links, const qm::LinkListRequest& request,
                        const QSet<QString>& deletedIds) {
    const QString& user = request.userId;
    const qm::WorkspaceScope& scope = request.scope;
    QList<qm::LinkEntity> kept;
    for (const qm::LinkEntity& link : links) {
        if (deletedIds.contains(link.id()))
            continue;
        // The repository's scope.
        const std::optional<QString>& ws = link.workspaceId();
        // Two ways in: the link's workspace is the requested one, whoever made the link, or the
        // scope is personal and the user's own link has no workspace or the user id as workspace.
        // With the scope "personal-p", the user's links in "user-u" count, but another user's link
        // in "user-u" does not.
        const bool inScope = (ws && *ws == scope.workspaceId) ||
                             (scope.treatNullAsPersonal && (!ws || *ws == user) && link.userId() == user);
        if (!inScope)
            continue;
        if (request.onlyPrivate && !link.isPrivate())
            continue;
        if (request.onlyFiles && !QStringList{QStringLiteral("document_pdf"), QStringLiteral("document_text"),
                                              QStringLiteral("document_markdown"), QStringLiteral("image")}
                                      .contains(link.sourceType()))
            continue;
        if (!qm::linkBelongsToWorkspace(link, scope.workspaceId, scope.treatNullAsPersonal, user))
            continue;
        if (request.searchText) {
            const QString needle = request.searchText->toLower();
            auto has = [&](const std::optional<QString>& text) {
                return text && text->toLower().contains(needle);
            };
            if (!has(link.title()) && !has(link.description()) && !has(link.contentSummary()) &&
                !has(link.url()))
                continue;
            // A search match is kept here, before the filter is looked at. Scope, onlyPrivate and
            // onlyFiles have already been applied, so those still restrict a search.
            kept.append(link);
            continue;
        }
        const qm::LinkFilter& f = request.filter;
        if (f.favoritesOnly && !link.isFavorite())
            continue;
        // With favoritesOnly set the category is ignored, so a favourite of another category stays
        // in.
        if (!f.favoritesOnly && f.categoryId && link.categoryId() != f.categoryId)
            continue;
        if (f.contentType && qm::classifyContentType(link) != *f.contentType)
            continue;
        // One shared tag is enough; the link need not carry all the tags of the filter.
        if (!f.tagIds.isEmpty() &&
            std::none_of(link.tags().begin(), link.tags().end(),
                         [&](const qm::TagEntity& tag) { return f.tagIds.contains(tag.id()); }))
            continue;
        kept.append(link);
    }
    const qm::LinkSortField field = request.searchText ? qm::LinkSortField::createdAt : request.sort.field;
    const bool ascending = !request.searchText && request.sort.direction == qm::SortDirection::ascending;
    auto less = [&](const qm::LinkEntity& a, const qm::LinkEntity& b) {
        if (field == qm::LinkSortField::title) {
            const QString ta = a.title().toLower();
            const QString tb = b.title().toLower();
            if (ta != tb)
                return ta < tb;
        } else {
            const QDateTime& da = field == qm::LinkSortField::createdAt ? a.createdAt() : a.updatedAt();
            const QDateTime& db = field == qm::LinkSortField::createdAt ? b.createdAt() : b.updatedAt();
            if (da != db)
                return da < db;
        }
        return a.id() < b.id();
    };
    // Ids break every tie, so the order is total and reversing it gives the exact descending
    // order, ids included: a01 and a02 with equal times come out as a02, a01.
    std::sort(kept.begin(), kept.end(), less);
    if (!ascending)
        std::reverse(kept.begin(), kept.end());
    QStringList ids;
    for (const qm::LinkEntity& link : kept)
        ids << link.id();
    return ids;
}

} // namespace qmtest
