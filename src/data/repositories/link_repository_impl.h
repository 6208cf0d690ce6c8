#pragma once

#include "domain/repositories/link_repository.h"
#include "platform/file_storage/local_file_service.h"

#include <QHash>
#include <QString>

#include <memory>

namespace qm {

class AuthRepository;
class Clock;
class LinksDao;
class MobileLinkActionsRemoteSource;
class PreferenceStore;
class TagsDao;
struct LinkEntry;
template <typename T> class QueryWatch;

// The one gateway of the screens and services to saved links. Everything is local except copy, move,
// translation and content language, which ask the server first (copy and move are sent once, never
// retried) and then write the server's answer locally.
class LinkRepositoryImpl final : public LinkRepository {
public:
    struct Collaborators {
        LinksDao& links;
        TagsDao& tags;
        const Clock& clock;
        // The list text mode ("list_text_mode") and the content locale; without a store lists show the
        // original texts.
        PreferenceStore* preferences = nullptr;
        std::shared_ptr<MobileLinkActionsRemoteSource> remote; // copy, move, translation, content language
        AuthRepository* auth = nullptr;                        // the current user of copy and move
        LocalFileService files = LocalFileService();
    };

    explicit LinkRepositoryImpl(Collaborators collaborators);
    ~LinkRepositoryImpl() override;

    QCoro::Task<QString> saveLink(LinkEntity link) override;
    QCoro::Task<bool> updateLink(LinkEntity link) override;
    QCoro::Task<int> deleteLink(QString linkId, QString userId) override;
    QCoro::Task<std::optional<LinkEntity>> getLinkById(QString linkId, QString userId) override;
    QCoro::Task<std::optional<LinkEntity>> findByContentHash(QString contentHash, QString userId,
                                                             std::optional<QString> workspaceId) override;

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
    QCoro::Task<void> setContentLanguage(QString linkId, std::optional<QString> language,
                                         bool relabelOnly) override;

private:
    enum class Transfer { copy, move };

    QCoro::Task<std::optional<LinkEntity>> completeLink(std::optional<LinkEntry> row);
    struct ListSources;
    static QCoro::Task<QList<LinkEntity>> resolveRows(ListSources sources, std::vector<LinkEntry> rows);
    LinkListWatch watchRows(std::unique_ptr<QueryWatch<std::vector<LinkEntry>>> query);
    QCoro::Task<QString> transfer(Transfer kind, QString linkId, QString targetWorkspaceId,
                                  std::shared_ptr<RequestCancel> cancel, bool preservePrivate);

    Collaborators m;
    // Link id -> the change counter that an update made here left on a row it took out of confirmation (its
    // first change after the server had it). A relabel is the row's only unsent change exactly while the row
    // still has that counter; counters only rise, so an entry left behind never matches a later row.
    std::shared_ptr<QHash<QString, qint64>> m_firstChanges = std::make_shared<QHash<QString, qint64>>();
};

} // namespace qm
