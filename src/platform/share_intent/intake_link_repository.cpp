// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/daos/links_dao.h"
#include "data/mappers/link_mapper.h"

#include "platform/share_intent/intake_link_repository.h"

#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"

namespace qm {

namespace {

// Being noreturn, it lets the methods at the end have a result type and yet no return statement.
[[noreturn]] void notAvailable(const char* operation) {
    throw ProgrammingError(std::string("Not available to the share intake: ") + operation);
}

// Storage failures become the repository's DatabaseException; programming errors pass unchanged.
template <typename T> QCoro::Task<T> asDatabaseFailure(QCoro::Task<T> task, QString message) {
    // Holds the original exception beyond its handler, so that it can be passed on as the cause of
    // the DatabaseException.
    std::exception_ptr failure;
    try {
        co_return co_await std::move(task);
    } catch (const ProgrammingError&) {
        // This handler must stay ahead of the general one, which would otherwise wrap programming
        // errors as storage failures.
        throw;
    } catch (...) {
        // current_exception() gives the exception only while it is being handled, so it has to be
        // taken here.
        failure = std::current_exception();
    }
    throw DatabaseException(message, failure);
}

} // namespace

// Only a reference is kept, so the DAO must outlive the repository and its running tasks.
IntakeLinkRepository::IntakeLinkRepository(LinksDao& links) : m_links(links) {}

QCoro::Task<QString> IntakeLinkRepository::saveLink(LinkEntity link) {
    const QString id = link.id();
    // The arguments are evaluated before the wrapper starts, so an exception from the mapper
    // reaches the caller unconverted. The same holds for the other calls here.
    co_await asDatabaseFailure(m_links.insertLink(LinkMapper::toCompanion(link)),
                               QStringLiteral("Failed to save link"));
    // The answer is the id the entity came with; nothing is read back from the database.
    co_return id;
}

QCoro::Task<std::optional<LinkEntity>> IntakeLinkRepository::getLinkById(QString linkId, QString userId) {
    const auto row = co_await asDatabaseFailure(m_links.getLinkById(linkId, userId),
                                                QStringLiteral("Failed to get link by id"));
    // An absent row is a normal answer, while a failed query has already thrown above.
    if (!row)
        co_return std::nullopt;
    // Mapping happens outside the wrapper, so an error in it is not reported as a
    // DatabaseException.
    co_return LinkMapper::toEntity(*row);
}

QCoro::Task<std::optional<LinkEntity>>
IntakeLinkRepository::findByContentHash(QString contentHash, QString userId,
                                        std::optional<QString> workspaceId) {
    const auto row = co_await asDatabaseFailure(m_links.findByContentHash(contentHash, userId, workspaceId),
                                                QStringLiteral("Failed to find link by content hash"));
    if (!row)
        co_return std::nullopt;
    co_return LinkMapper::toEntity(*row);
}

QCoro::Task<bool> IntakeLinkRepository::updateLink(LinkEntity link) {
    LinkWithRelations write;
    write.link = LinkMapper::toCompanion(link);
    std::vector<ExtractedUrlsCompanion> urls;
    // Each URL row is built with the id of its link, which is passed in separately from the URL
    // entity.
    for (const ExtractedUrlEntity& url : link.extractedUrls())
        urls.push_back(LinkMapper::toCompanion(link.id(), url));
    // Assigned even when the link has no URLs, so the DAO receives an empty list and not an
    // untouched field.
    write.extractedUrls = std::move(urls);
    // Link and URLs go to the DAO in one write, and its bool is returned as it is.
    co_return co_await asDatabaseFailure(
        m_links.writeLinkWithRelations(LinksDao::WriteMode::Update, std::move(write)),
        QStringLiteral("Failed to update link"));
}
// This and the methods below have no co_await or co_return, so they are ordinary functions: the
// ProgrammingError leaves the call itself, before any task exists to be awaited. Adding a
// co_return would move the exception into the task.
QCoro::Task<int> IntakeLinkRepository::deleteLink(QString, QString) {
    notAvailable("deleteLink");
}
// The caller gets no watch object at all, so the error cannot arrive later through a subscription.
LinkListWatch IntakeLinkRepository::watchAllLinks(QString, LinkListScope) {
    notAvailable("watchAllLinks");
}
LinkListWatch IntakeLinkRepository::watchFavorites(QString, LinkListScope) {
    notAvailable("watchFavorites");
}
LinkListWatch IntakeLinkRepository::watchLinksByCategory(QString, QString, LinkListScope) {
    notAvailable("watchLinksByCategory");
}
LinkListWatch IntakeLinkRepository::watchSearchResults(QString, QString, LinkListScope) {
    notAvailable("watchSearchResults");
}
// Throwing keeps an unsupported count apart from a real count of 0.
QCoro::Task<int> IntakeLinkRepository::countLinksInWorkspace(QString, QString, bool) {
    notAvailable("countLinksInWorkspace");
}
QCoro::Task<std::optional<QString>> IntakeLinkRepository::getProcessingState(QString, QString) {
    notAvailable("getProcessingState");
}
QCoro::Task<QStringList> IntakeLinkRepository::getPendingProcessingIds(QString) {
    notAvailable("getPendingProcessingIds");
}
QCoro::Task<int> IntakeLinkRepository::resetStaleProcessingEntries(QString) {
    notAvailable("resetStaleProcessingEntries");
}
// A quiet return here would look like a state that had been stored.
QCoro::Task<void> IntakeLinkRepository::markProcessingPermanentlyFailed(QString, QString) {
    notAvailable("markProcessingPermanentlyFailed");
}
QCoro::Task<QList<LinkEntity>> IntakeLinkRepository::getLinksNeedingHealthCheck(QString) {
    notAvailable("getLinksNeedingHealthCheck");
}
QCoro::Task<void> IntakeLinkRepository::updateHealthCheck(QString, QString, QDateTime, std::optional<int>) {
    notAvailable("updateHealthCheck");
}
QCoro::Task<int> IntakeLinkRepository::getFileEntryCount(QString) {
    notAvailable("getFileEntryCount");
}
QCoro::Task<ProcessingStats> IntakeLinkRepository::getProcessingStats(QString) {
    notAvailable("getProcessingStats");
}
QCoro::Task<std::optional<QString>> IntakeLinkRepository::getOptimizedMediaPath(QString, QString) {
    notAvailable("getOptimizedMediaPath");
}
// No request is started, so the cancel handle is left unused.
QCoro::Task<QString> IntakeLinkRepository::copyLink(QString, QString, std::shared_ptr<RequestCancel>, bool) {
    notAvailable("copyLink");
}
QCoro::Task<QString> IntakeLinkRepository::moveLink(QString, QString, std::shared_ptr<RequestCancel>, bool) {
    notAvailable("moveLink");
}
QCoro::Task<LinkLocaleTexts> IntakeLinkRepository::requestTranslation(QString, QString) {
    notAvailable("requestTranslation");
}
// An empty optional would read as having no fresh translation, which is a different answer from
// not being supported.
QCoro::Task<std::optional<LinkLocaleTexts>> IntakeLinkRepository::freshTranslation(QString, QString,
                                                                                   std::optional<QString>) {
    notAvailable("freshTranslation");
}
QCoro::Task<void> IntakeLinkRepository::setContentLanguage(QString, std::optional<QString>) {
    notAvailable("setContentLanguage");
}

} // namespace qm
