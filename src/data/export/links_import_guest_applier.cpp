#include "data/export/links_import_guest_applier.h"

#include "core/utils/content_hash_generator.h"
#include "core/utils/web_url_policy.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/link_processing_state.h"
#include "domain/repositories/link_repository.h"

#include <QUuid>

namespace qm {

LinksImportGuestApplier::LinksImportGuestApplier(LinkRepository& links, IdGenerator newId)
    : m_links(links), m_newId(std::move(newId)) {
    if (!m_newId)
        m_newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
}

QCoro::Task<LinksImportSummary> LinksImportGuestApplier::apply(LinksExportDocument document,
                                                               QString workspaceId, QString userId) {
    int imported = 0;
    // Records the file could not give, counted when it was read.
    int skipped = document.skippedLinks();
    for (const LinksExportLinkRecord& record : document.links()) {
        const QString url = record.url().trimmed();
        if (url.isEmpty())
            continue;
        // A file can carry any text as a URL; only web addresses become links ("javascript:" or "file:"
        // ones would be opened by the link screens).
        if (!isSafeWebUrl(url)) {
            ++skipped;
            continue;
        }
        // The hash is the URL's own, as every share computes it: a file's value could make one URL look
        // like another. Only a URL without a canonical form keeps the file's value.
        std::optional<QString> hash = ContentHashGenerator::hashUrl(url);
        if (!hash) {
            const QString fromFile = record.contentHash().value_or(QString()).trimmed();
            if (!fromFile.isEmpty())
                hash = fromFile;
        }
        if (hash) {
            const auto existing = co_await m_links.findByContentHash(*hash, userId, workspaceId);
            if (existing) {
                ++skipped;
                continue;
            }
        }
        const QString title = record.title().trimmed();
        LinkEntity::Fields fields;
        fields.id = m_newId();
        fields.userId = userId;
        fields.workspaceId = workspaceId;
        fields.url = url;
        fields.title = title.isEmpty() ? url : title;
        fields.sourceType = QStringLiteral("manual");
        fields.isFavorite = record.isFavorite();
        fields.isPrivate = record.isPrivate();
        fields.isRead = false;
        fields.createdAt = record.createdAt().toUTC();
        fields.updatedAt = record.updatedAt().toUTC();
        fields.aiProcessingState = LinkProcessingState::none;
        fields.contentHash = hash;
        co_await m_links.saveLink(LinkEntity(std::move(fields)));
        ++imported;
    }
    co_return LinksImportSummary(
        {.imported = imported, .skipped = skipped, .gotContent = 0, .aiProcessed = 0});
}

} // namespace qm
