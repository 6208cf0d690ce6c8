#pragma once

#include "data/database/tables/links_table.h"
#include "domain/entities/extracted_url_entity.h"
#include "domain/entities/link_entity.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qm {

class AppDatabase;
class Clock;
class MediaFileResolver;

// Columns that one processing step changes on a link. Only the present columns are written, so an edit the
// user (or the sync) made to any other column while the step ran survives.
struct LinkFieldChanges {
    LinksCompanion columns;
    // Set: the title in `columns` is written only while the stored title still equals this text; a title
    // changed meanwhile (by the user) wins over the processing result.
    std::optional<QString> titleUnlessChangedFrom;
    // Set: the description in `columns` is written only while the stored one is not the user's own text
    // (content_edited); what the user typed is never replaced by processing.
    bool descriptionUnlessUserText = false;
    // Given: replaces the link's extracted URLs in the same transaction.
    std::optional<QList<ExtractedUrlEntity>> extractedUrls;
};

// The link rows as processing reads and writes them, straight over the local database: reads of one
// owner's rows and field-level writes (never a read-modify-write of the whole row). Storage failures become
// DatabaseException with the message of each operation; programming errors pass unchanged.
class ProcessingLinkStore {
public:
    ProcessingLinkStore(AppDatabase& database, const Clock& clock);
    ~ProcessingLinkStore();
    ProcessingLinkStore(const ProcessingLinkStore&) = delete;
    ProcessingLinkStore& operator=(const ProcessingLinkStore&) = delete;

    // The owner's live row (or a team link of another member) with its extracted URLs. "Failed to get link
    // by id".
    QCoro::Task<std::optional<LinkEntity>> getLink(QString linkId, QString ownerId);
    // The absolute path of the link's local file inside the application's folders (an image as a copy
    // reduced for text recognition); nothing when it has none, the path is refused or the file is missing.
    QCoro::Task<std::optional<QString>> mediaPathFor(LinkEntity link);

    // The changes of one step in one transaction; true when a live row with that id was written.
    // "Failed to update link".
    QCoro::Task<bool> writeFields(QString linkId, LinkFieldChanges changes);
    // State and error (nothing clears it) with the update time set to now.
    QCoro::Task<bool> setProcessingState(QString linkId, QString state, std::optional<QString> error);

    QCoro::Task<std::optional<QString>> getProcessingState(QString linkId, QString ownerId);
    QCoro::Task<QStringList> getPendingProcessingIds(QString ownerId);
    QCoro::Task<int> resetStaleProcessingEntries(QString ownerId);
    QCoro::Task<void> markProcessingPermanentlyFailed(QString linkId, QString ownerId);

    // The server's category when the local database knows it, else the link's own.
    QCoro::Task<std::optional<QString>> knownCategoryOrExisting(std::optional<QString> serverCategoryId,
                                                                std::optional<QString> localCategoryId);

    const Clock& clock() const { return m_clock; }

private:
    AppDatabase& m_db;
    const Clock& m_clock;
    std::unique_ptr<MediaFileResolver> m_media;
};

} // namespace qm
