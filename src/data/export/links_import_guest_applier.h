#pragma once

#include "domain/entities/links_export_document.h"
#include "domain/entities/links_import_summary.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace qm {

class LinkRepository;

// Imports an export document into the local database for the guest, one link at a time in document order.
// Only http and https URLs are stored; records with another scheme count as skipped, as do records whose
// content hash the target workspace holds already. A failure of the repository ends the import there (links
// stored before it stay; a new run skips them).
class LinksImportGuestApplier {
public:
    using IdGenerator = std::function<QString()>;

    // `newId` makes the ids of new links (a UUID version 4 by default).
    explicit LinksImportGuestApplier(LinkRepository& links, IdGenerator newId = {});

    QCoro::Task<LinksImportSummary> apply(LinksExportDocument document, QString workspaceId, QString userId);

private:
    LinkRepository& m_links;
    IdGenerator m_newId;
};

} // namespace qm
