/*
 * Answers link queries from one in-memory list, m_links, in which deletion only adds the id to
 * m_deleted and leaves the link in place. Coroutine operations other than getOptimizedMediaPath
 * begin with record, which logs the name and lets an armed failure throw before any link is
 * touched. Writes that change a link finish in notifyWatches, which recomputes the result of each
 * list watch a caller still holds. List queries share liveLinks for filtering and ordering, and
 * inScope decides which workspace or user a link counts towards.
 */
#include "fakes/fake_link_repository.h"

#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "domain/entities/link_processing_state.h"
#include "domain/entities/request_cancel.h"

#include <algorithm>

namespace qmtest {

using qm::LinkEntity;

namespace {

// Source types that count as files, used both by the onlyFiles scope and by getFileEntryCount, so
// a type added here changes both.
const QStringList kFileTypes{QStringLiteral("document_pdf"), QStringLiteral("document_text"),
                             QStringLiteral("document_markdown"), QStringLiteral("image")};

// Without a workspace id the owner alone decides, whatever workspace the link is in. With one,
// membership decides and the owner is ignored, except that includeLegacyPersonal also admits the
// user's own links that have no workspace. The onlyFiles and onlyPrivate flags then narrow either
// result.
bool inScope(const LinkEntity& link, const QString& userId, const qm::LinkListScope& scope) {
    bool inWorkspace = false;
    if (!scope.workspaceId)
        inWorkspace = link.userId() == userId;
    else
        inWorkspace = link.workspaceId() == scope.workspaceId ||
                      (scope.includeLegacyPersonal && !link.workspaceId() && link.userId() == userId);
    return inWorkspace && (!scope.onlyFiles || kFileTypes.contains(link.sourceType())) &&
           (!scope.onlyPrivate || link.isPrivate());
}

// Absent text never matches, not even an empty query.
bool contains(const std::optional<QString>& text, const QString& query) {
    return text && text->contains(query, Qt::CaseInsensitive);
}

// Throws a programming error rather than returning a made-up value, so a test that reaches such an
// operation fails loudly.
[[noreturn]] void notFaked(const char* operation) {
    throw qm::ProgrammingError(std::string("FakeLinkRepository does not fake ") + operation);
}

} // namespace

void FakeLinkRepository::seed(const LinkEntity& link, bool deleted) {
    m_links.append(link);
    // The tombstone goes in before the watches are notified; otherwise a link seeded as deleted
    // would show up in their next list.
    if (deleted)
        m_deleted.insert(link.id());
    notifyWatches();
}

QList<LinkEntity> FakeLinkRepository::storedLinks() const {
    return m_links;
}

void FakeLinkRepository::record(const QString& operation) {
    // Logged before the failure check, so a call that is made to fail still appears in calls.
    calls.append(operation);
    failures.throwIfArmed(operation);
}

// Finds a link by id for its owner, or for anyone when it is a team link. Tombstoned links are
// treated as missing.
std::optional<LinkEntity> FakeLinkRepository::liveLink(const QString& linkId, const QString& userId) const {
    for (const LinkEntity& link : m_links) {
        if (link.id() == linkId && !m_deleted.contains(linkId) &&
            (link.userId() == userId || link.isTeamLink()))
            return link;
    }
    return std::nullopt;
}

QList<LinkEntity> FakeLinkRepository::liveLinks(const Filter& filter) const {
    QList<LinkEntity> result;
    for (const LinkEntity& link : m_links) {
        if (!m_deleted.contains(link.id()) && filter(link))
            result.append(link);
    }
    // Newest first; the stable sort keeps links with equal creation times in insertion order.
    std::stable_sort(result.begin(), result.end(),
                     [](const LinkEntity& a, const LinkEntity& b) { return a.createdAt() > b.createdAt(); });
    return result;
}

// The first value is computed at once from the current links. The filter is kept beside a weak
// pointer, so it must own what it captures: it runs again on later writes, long after the watch
// method has returned.
qm::LinkListWatch FakeLinkRepository::makeWatch(Filter filter) {
    auto watch = qm::Watch<QList<LinkEntity>>::of(liveLinks(filter));
    m_watches.push_back({watch, std::move(filter)});
    return watch;
}

// Overwrites the stored link in place, so its insertion position and any tombstone stay as they
// were. Watches are notified even when no id matched.
void FakeLinkRepository::replace(const LinkEntity& link) {
    for (LinkEntity& stored : m_links) {
        if (stored.id() == link.id())
            stored = link;
    }
    notifyWatches();
}

void FakeLinkRepository::notifyWatches() {
    // Watches whose callers have let go are dropped first, so the list does not grow with each
    // watch ever opened.
    std::erase_if(m_watches, [](const ListWatch& w) { return w.watch.expired(); });
    for (const ListWatch& w : m_watches) {
        // The locked pointer keeps the watch alive while its new list is computed and set.
        if (auto watch = w.watch.lock())
            watch->set(liveLinks(w.filter));
    }
}

QCoro::Task<QString> FakeLinkRepository::saveLink(LinkEntity link) {
    record(QStringLiteral("saveLink"));
    // Deleted links are compared too, so the id of a tombstoned link cannot be saved again.
    for (const LinkEntity& stored : m_links) {
        if (stored.id() == link.id())
            throw qm::DatabaseException(QStringLiteral("Failed to save link"));
    }
    m_links.append(link);
    notifyWatches();
    co_return link.id();
}

QCoro::Task<bool> FakeLinkRepository::updateLink(LinkEntity link) {
    record(QStringLiteral("updateLink"));
    // Looks at ids only, without checking the owner or the tombstone. Updating a deleted link
    // therefore answers true and changes the stored copy, yet the link stays hidden from live
    // queries.
    const bool exists = std::any_of(m_links.cbegin(), m_links.cend(),
                                    [&](const LinkEntity& stored) { return stored.id() == link.id(); });
    if (exists)
        replace(link);
    co_return exists;
}

// Answers the number of links deleted, 1 or 0. Only the owner can delete, so a team link that
// getLinkById shows to another user gives 0 here, as does a second delete of the same link.
QCoro::Task<int> FakeLinkRepository::deleteLink(QString linkId, QString userId) {
    record(QStringLiteral("deleteLink"));
    for (const LinkEntity& link : m_links) {
        if (link.id() == linkId && link.userId() == userId && !m_deleted.contains(linkId)) {
            m_deleted.insert(linkId);
            notifyWatches();
            co_return 1;
        }
    }
    co_return 0;
}

QCoro::Task<std::optional<LinkEntity>> FakeLinkRepository::getLinkById(QString linkId, QString userId) {
    record(QStringLiteral("getLinkById"));
    co_return liveLink(linkId, userId);
}

QCoro::Task<std::optional<LinkEntity>>
FakeLinkRepository::findByContentHash(QString contentHash, QString userId,
                                      std::optional<QString> workspaceId) {
    record(QStringLiteral("findByContentHash"));
    // Insertion order stands for age: the oldest matching link answers.
    for (const LinkEntity& link : m_links) {
        if (m_deleted.contains(link.id()) || link.contentHash() != contentHash)
            continue;
        // A given workspace replaces the owner check: a match saved by another member of that
        // workspace is returned as well.
        if (workspaceId ? link.workspaceId() == workspaceId : link.userId() == userId)
            co_return link;
    }
    co_return std::nullopt;
}

qm::LinkListWatch FakeLinkRepository::watchAllLinks(QString userId, qm::LinkListScope scope) {
    // The watch methods append to calls directly instead of using record, so an armed failure does
    // not affect them.
    calls.append(QStringLiteral("watchAllLinks"));
    // Captured by value because the filter outlives this call.
    return makeWatch([=](const LinkEntity& l) { return inScope(l, userId, scope); });
}

qm::LinkListWatch FakeLinkRepository::watchFavorites(QString userId, qm::LinkListScope scope) {
    calls.append(QStringLiteral("watchFavorites"));
    return makeWatch([=](const LinkEntity& l) { return l.isFavorite() && inScope(l, userId, scope); });
}

qm::LinkListWatch FakeLinkRepository::watchLinksByCategory(QString categoryId, QString userId,
                                                           qm::LinkListScope scope) {
    calls.append(QStringLiteral("watchLinksByCategory"));
    return makeWatch(
        [=](const LinkEntity& l) { return l.categoryId() == categoryId && inScope(l, userId, scope); });
}

qm::LinkListWatch FakeLinkRepository::watchSearchResults(QString query, QString userId,
                                                         qm::LinkListScope scope) {
    calls.append(QStringLiteral("watchSearchResults"));
    // An empty query matches every link in scope, since an empty string is found in any title.
    return makeWatch([=](const LinkEntity& l) {
        return inScope(l, userId, scope) &&
               (l.title().contains(query, Qt::CaseInsensitive) || contains(l.description(), query) ||
                contains(l.contentSummary(), query) || contains(l.url(), query));
    });
}

QCoro::Task<int> FakeLinkRepository::countLinksInWorkspace(QString userId, QString workspaceId,
                                                           bool includeLegacyPersonal) {
    record(QStringLiteral("countLinksInWorkspace"));
    const qm::LinkListScope scope{.workspaceId = workspaceId, .includeLegacyPersonal = includeLegacyPersonal};
    // Capturing by reference is fine here, as liveLinks finishes with the filter before this
    // statement ends.
    co_return int(liveLinks([&](const LinkEntity& l) { return inScope(l, userId, scope); }).size());
}

// Only the owner gets an answer; a team link owned by someone else gives nullopt, unlike in
// getLinkById.
QCoro::Task<std::optional<QString>> FakeLinkRepository::getProcessingState(QString linkId, QString userId) {
    record(QStringLiteral("getProcessingState"));
    for (const LinkEntity& link : m_links) {
        if (link.id() == linkId && link.userId() == userId && !m_deleted.contains(linkId))
            co_return link.aiProcessingState();
    }
    co_return std::nullopt;
}

QCoro::Task<QStringList> FakeLinkRepository::getPendingProcessingIds(QString userId) {
    record(QStringLiteral("getPendingProcessingIds"));
    QList<LinkEntity> pending = liveLinks([&](const LinkEntity& l) {
        if (l.userId() != userId || !qm::LinkProcessingState::toProcess.contains(l.aiProcessingState()))
            return false;
        // The prefix is compared in lower case, so an error such as "NoRetry: too large" counts.
        const bool neverRetry =
            l.aiProcessingError() && l.aiProcessingError()->toLower().startsWith(QLatin1String("noretry:"));
        // The marker matters only in the failed state. A link in another state listed in toProcess
        // is returned even if its error text still carries the prefix.
        return !(l.aiProcessingState() == qm::LinkProcessingState::failed && neverRetry);
    });
    // Links created at 1, 2 and 3 leave liveLinks as 3, 2, 1 and become 1, 2, 3 here. Links with
    // equal creation times end up in reverse insertion order.
    std::reverse(pending.begin(), pending.end()); // oldest first
    QStringList ids;
    for (const LinkEntity& link : pending)
        ids.append(link.id());
    co_return ids;
}

QCoro::Task<int> FakeLinkRepository::resetStaleProcessingEntries(QString) {
    record(QStringLiteral("resetStaleProcessingEntries"));
    notFaked("resetStaleProcessingEntries");
    // Never reached, but a co_return is what makes this function a coroutine: the exception is
    // then stored in the task and surfaces when the caller awaits it. The same holds for the other
    // operations that call notFaked and then co_return an empty value.
    co_return {};
}

QCoro::Task<void> FakeLinkRepository::markProcessingPermanentlyFailed(QString linkId, QString userId) {
    record(QStringLiteral("markProcessingPermanentlyFailed"));
    for (const LinkEntity& link : m_links) {
        // Tombstones are not consulted, so a deleted link is marked too. An unknown id or another
        // owner changes nothing and raises no error.
        if (link.id() == linkId && link.userId() == userId) {
            replace(link.copyWith({.aiProcessingState = qm::LinkProcessingState::failed,
                                   .aiProcessingError = qm::valueGetter<QString>(
                                       qm::LinkProcessingState::retryLimitReachedError)}));
            break;
        }
    }
    co_return;
}

QCoro::Task<QList<LinkEntity>> FakeLinkRepository::getLinksNeedingHealthCheck(QString) {
    record(QStringLiteral("getLinksNeedingHealthCheck"));
    notFaked("getLinksNeedingHealthCheck");
    co_return {};
}

QCoro::Task<void> FakeLinkRepository::updateHealthCheck(QString linkId, QString userId, QDateTime checkedAt,
                                                        std::optional<int> statusCode) {
    record(QStringLiteral("updateHealthCheck"));
    for (const LinkEntity& link : m_links) {
        if (link.id() == linkId && link.userId() == userId && !m_deleted.contains(linkId)) {
            LinkEntity::Fields fields = link.fields();
            fields.lastHealthCheckAt = checkedAt;
            // An absent status code is stored as absent and replaces an earlier one.
            fields.httpStatusCode = statusCode;
            replace(LinkEntity(std::move(fields)));
            break;
        }
    }
    co_return;
}

QCoro::Task<int> FakeLinkRepository::getFileEntryCount(QString userId) {
    record(QStringLiteral("getFileEntryCount"));
    // Counts by owner across all workspaces and leaves deleted links out.
    co_return int(liveLinks([&](const LinkEntity& l) {
                      return l.userId() == userId && kFileTypes.contains(l.sourceType());
                  }).size());
}

QCoro::Task<qm::ProcessingStats> FakeLinkRepository::getProcessingStats(QString userId) {
    record(QStringLiteral("getProcessingStats"));
    // Noted after record, so a call stopped by an armed failure leaves no user id here, while one
    // that fails because processingStats is unset does.
    processingStatsUsers.append(userId);
    if (!processingStats)
        notFaked("getProcessingStats");
    const qm::ProcessingStats answer = *processingStats;
    co_return answer;
}

QCoro::Task<std::optional<QString>> FakeLinkRepository::getOptimizedMediaPath(QString, QString) {
    // Bypasses record, so this operation cannot be made to fail through failures.
    calls.append(QStringLiteral("getOptimizedMediaPath"));
    co_return std::nullopt;
}

QCoro::Task<QString> FakeLinkRepository::copyLink(QString, QString, std::shared_ptr<qm::RequestCancel>,
                                                  bool) {
    record(QStringLiteral("copyLink"));
    notFaked("copyLink");
    co_return {};
}

QCoro::Task<QString> FakeLinkRepository::moveLink(QString, QString, std::shared_ptr<qm::RequestCancel>,
                                                  bool) {
    record(QStringLiteral("moveLink"));
    notFaked("moveLink");
    co_return {};
}

QCoro::Task<qm::LinkLocaleTexts> FakeLinkRepository::requestTranslation(QString, QString) {
    record(QStringLiteral("requestTranslation"));
    notFaked("requestTranslation");
    co_return {};
}

QCoro::Task<std::optional<qm::LinkLocaleTexts>> FakeLinkRepository::freshTranslation(QString, QString,
                                                                                     std::optional<QString>) {
    // Always answers that no translation is available, but unlike requestTranslation it does not
    // throw unless a failure is armed.
    record(QStringLiteral("freshTranslation"));
    co_return std::nullopt;
}

QCoro::Task<void> FakeLinkRepository::setContentLanguage(QString, std::optional<QString>, bool) {
    // Leaves the stored link unchanged; a test can see only that the call was made.
    record(QStringLiteral("setContentLanguage"));
    co_return;
}

} // namespace qmtest
