#pragma once

#include "domain/entities/links_export_document.h"
#include "domain/entities/links_import_summary.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace qm {

// What a signed-in import sends: the export document's JSON and/or the secure address of an export file.
struct SignedInImportSource {
    std::optional<QJsonObject> exportDocument;
    std::optional<QString> sourceUrl;
};

class LinksExportImportRepository {
public:
    virtual ~LinksExportImportRepository() = default;

    // Adds the document's links to the local database for the guest, skipping links that exist.
    virtual QCoro::Task<LinksImportSummary> importGuest(LinksExportDocument document, QString workspaceId,
                                                        QString userId) = 0;
    // Has the server import the document and/or the file at the address. Without a document and with an
    // empty address: ArgumentError "Provide sourceUrl and/or export", nothing sent.
    virtual QCoro::Task<LinksImportSummary>
    importSignedIn(bool processPrivate, std::optional<QString> workspaceId, SignedInImportSource source) = 0;
};

} // namespace qm
