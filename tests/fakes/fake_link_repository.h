/*
 * Declares a link repository that a test seeds, passes to the code under test and then inspects
 * through calls, storedLinks and isDeleted. Links and tombstones are held apart, so a deleted link
 * can still be inspected while live queries skip it. Callers own the watches they receive; the
 * repository keeps weak pointers with the filter of each and pushes a new list after a change.
 * There is no locking, so calls need to stay on one thread.
 */
#pragma once

#include "fakes/fake_failure.h"

#include "domain/repositories/link_repository.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qmtest {

// Links kept in memory in insertion order, with tombstones. List watches re-emit after every write.
// Remote operations (copy, move, translation, content language, media) are not faked and throw.
class FakeLinkRepository final : public qm::LinkRepository {
public:
    // Stores a link as if it had been saved earlier (no call is recorded).
    void seed(const qm::LinkEntity& link, bool deleted = false);
    // Every link written, deleted ones included, in insertion order.
    QList<qm::LinkEntity> storedLinks() const;
    // Answers false for an id that was never stored, so it does not prove that a link exists.
    bool isDeleted(const QString& linkId) const { return m_deleted.contains(linkId); }

    // Names of the operations called, in order.
    QStringList calls;
    // Armed by a test to make a named operation throw. The watch methods and getOptimizedMediaPath
    // do not consult it.
    FakeFailures failures;
    // What getProcessingStats answers (it throws "not faked" while unset), and for whom it was asked.
    std::optional<qm::ProcessingStats> processingStats;
    QStringList processingStatsUsers;

    // Answers the id of the saved link and throws a DatabaseException when that id is already
    // stored.
    QCoro::Task<QString> saveLink(qm::LinkEntity link) override;
    // Answers false, without storing anything, when the id is unknown.
    QCoro::Task<bool> updateLink(qm::LinkEntity link) override;
    QCoro::Task<int> deleteLink(QString linkId, QString userId) override;
    QCoro::Task<std::optional<qm::LinkEntity>> getLinkById(QString linkId, QString userId) override;
    // With a workspace id the search covers that workspace; without one it covers all links the
    // user owns.
    QCoro::Task<std::optional<qm::LinkEntity>> findByContentHash(QString contentHash, QString userId,
                                                                 std::optional<QString> workspaceId) override;
    qm::LinkListWatch watchAllLinks(QString userId, qm::LinkListScope scope) override;
    qm::LinkListWatch watchFavorites(QString userId, qm::LinkListScope scope) override;
    qm::LinkListWatch watchLinksByCategory(QString categoryId, QString userId,
                                           qm::LinkListScope scope) override;
    qm::LinkListWatch watchSearchResults(QString query, QString userId, qm::LinkListScope scope) override;
    QCoro::Task<int> countLinksInWorkspace(QString userId, QString workspaceId,
                                           bool includeLegacyPersonal) override;
    QCoro::Task<std::optional<QString>> getProcessingState(QString linkId, QString userId) override;
    // Oldest link first, limited to links owned by the user.
    QCoro::Task<QStringList> getPendingProcessingIds(QString userId) override;
    QCoro::Task<int> resetStaleProcessingEntries(QString userId) override;
    QCoro::Task<void> markProcessingPermanentlyFailed(QString linkId, QString userId) override;
    QCoro::Task<QList<qm::LinkEntity>> getLinksNeedingHealthCheck(QString userId) override;
    QCoro::Task<void> updateHealthCheck(QString linkId, QString userId, QDateTime checkedAt,
                                        std::optional<int> statusCode) override;
    QCoro::Task<int> getFileEntryCount(QString userId) override;
    QCoro::Task<qm::ProcessingStats> getProcessingStats(QString userId) override;
    QCoro::Task<std::optional<QString>> getOptimizedMediaPath(QString linkId, QString userId) override;
    QCoro::Task<QString> copyLink(QString linkId, QString targetWorkspaceId,
                                  std::shared_ptr<qm::RequestCancel> cancel, bool preservePrivate) override;
    QCoro::Task<QString> moveLink(QString linkId, QString targetWorkspaceId,
                                  std::shared_ptr<qm::RequestCancel> cancel, bool preservePrivate) override;
    QCoro::Task<qm::LinkLocaleTexts> requestTranslation(QString linkId, QString locale) override;
    QCoro::Task<std::optional<qm::LinkLocaleTexts>>
    freshTranslation(QString linkId, QString locale, std::optional<QString> bodyHash) override;
    QCoro::Task<void> setContentLanguage(QString linkId, std::optional<QString> language,
                                         bool relabelOnly) override;

private:
    using Filter = std::function<bool(const qm::LinkEntity&)>;
    // Pairs a handed-out watch with the condition needed to rebuild its list.
    struct ListWatch {
        // Weak, so that dropping the last outside reference ends the watch; a shared pointer here
        // would keep each watch alive and recomputed for as long as the repository exists.
        std::weak_ptr<qm::Watch<QList<qm::LinkEntity>>> watch;
        Filter filter;
    };

    // Has to come first in an operation, before state changes, because it may throw.
    void record(const QString& operation);
    std::optional<qm::LinkEntity> liveLink(const QString& linkId, const QString& userId) const;
    QList<qm::LinkEntity> liveLinks(const Filter& filter) const;
    qm::LinkListWatch makeWatch(Filter filter);
    void replace(const qm::LinkEntity& link);
    void notifyWatches();

    // Insertion order matters: it decides which link findByContentHash returns and breaks ties
    // between equal creation times.
    QList<qm::LinkEntity> m_links;
    // Ids only; nothing in this class removes one, so a deletion is final.
    QSet<QString> m_deleted;
    std::vector<ListWatch> m_watches;
};

} // namespace qmtest
