/*
 * Declares a narrow LinkRepository whose only state is a reference to LinksDao. Because it has the
 * full interface, callers can hold it through LinkRepository and need no change when another
 * implementation takes its place. The operations up to updateLink form the usable part; the rest
 * are there to complete the interface.
 */
#pragma once

#include "domain/repositories/link_repository.h"

namespace qm {

// A forward declaration is enough because the class only holds a reference; code that calls into
// the object needs the full type.
class LinksDao;

// The link repository as far as the share intake uses it (save, update, look up by id or content hash), over
// the links data-access object. It stands in until the full repository with its server side is wired into the
// container; every other operation throws ProgrammingError so a caller that needs more fails loudly.
class IntakeLinkRepository final : public LinkRepository {
public:
    // Keeps the reference it is given, so the data-access object must outlive this repository.
    explicit IntakeLinkRepository(LinksDao& links);

    // Parameters are taken by value here and below. A coroutine keeps them in its own frame, so
    // they stay valid across a suspension even when the caller's variables are gone.
    QCoro::Task<QString> saveLink(LinkEntity link) override;
    QCoro::Task<std::optional<LinkEntity>> getLinkById(QString linkId, QString userId) override;
    QCoro::Task<std::optional<LinkEntity>> findByContentHash(QString contentHash, QString userId,
                                                             std::optional<QString> workspaceId) override;
    QCoro::Task<bool> updateLink(LinkEntity link) override;

    // From here to setContentLanguage are the operations that the class comment counts as refused;
    // give one a real body before any caller relies on it.
    QCoro::Task<int> deleteLink(QString linkId, QString userId) override;
    // The watch operations return a LinkListWatch directly, not a task, so there is nothing to
    // co_await at the call.
    LinkListWatch watchAllLinks(QString userId, LinkListScope scope) override;
    LinkListWatch watchFavorites(QString userId, LinkListScope scope) override;
    LinkListWatch watchLinksByCategory(QString categoryId, QString userId, LinkListScope scope) override;
    LinkListWatch watchSearchResults(QString query, QString userId, LinkListScope scope) override;
    QCoro::Task<int> countLinksInWorkspace(QString userId, QString workspaceId,
                                           bool includeLegacyPersonal) override;
    QCoro::Task<std::optional<QString>> getProcessingState(QString linkId, QString userId) override;
    QCoro::Task<QStringList> getPendingProcessingIds(QString userId) override;
    QCoro::Task<int> resetStaleProcessingEntries(QString userId) override;
    QCoro::Task<void> markProcessingPermanentlyFailed(QString linkId, QString userId) override;
    QCoro::Task<QList<LinkEntity>> getLinksNeedingHealthCheck(QString userId) override;
    QCoro::Task<void> updateHealthCheck(QString linkId, QString userId, QDateTime checkedAt,
                                        std::optional<int> statusCode) override;
    QCoro::Task<int> getFileEntryCount(QString userId) override;
    QCoro::Task<ProcessingStats> getProcessingStats(QString userId) override;
    QCoro::Task<std::optional<QString>> getOptimizedMediaPath(QString linkId, QString userId) override;
    QCoro::Task<QString> copyLink(QString linkId, QString targetWorkspaceId,
                                  std::shared_ptr<RequestCancel> cancel, bool preservePrivate) override;
    QCoro::Task<QString> moveLink(QString linkId, QString targetWorkspaceId,
                                  std::shared_ptr<RequestCancel> cancel, bool preservePrivate) override;
    QCoro::Task<LinkLocaleTexts> requestTranslation(QString linkId, QString locale) override;
    QCoro::Task<std::optional<LinkLocaleTexts>> freshTranslation(QString linkId, QString locale,
                                                                 std::optional<QString> bodyHash) override;
    QCoro::Task<void> setContentLanguage(QString linkId, std::optional<QString> language) override;

private:
    // Not owned, and as a reference it can't be pointed at another object later.
    LinksDao& m_links;
};

} // namespace qm
