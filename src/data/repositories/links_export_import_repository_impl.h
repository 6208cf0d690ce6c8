#pragma once

#include "domain/repositories/links_export_import_repository.h"

#include <memory>

namespace qm {

class LinksImportGuestApplier;
class LinksImportRemoteSource;

// A guest import stays on the device; a signed-in import is done by the server, which stores nothing here.
class LinksExportImportRepositoryImpl final : public LinksExportImportRepository {
public:
    LinksExportImportRepositoryImpl(std::shared_ptr<LinksImportRemoteSource> remote,
                                    std::unique_ptr<LinksImportGuestApplier> guestApplier);
    ~LinksExportImportRepositoryImpl() override;

    QCoro::Task<LinksImportSummary> importGuest(LinksExportDocument document, QString workspaceId,
                                                QString userId) override;
    // Links of the document whose URL is no http or https address are not sent; they are added to the
    // server's skipped count. ProgrammingError "LinksImportRemoteSource required for signed-in import"
    // without a remote source.
    QCoro::Task<LinksImportSummary> importSignedIn(bool processPrivate, std::optional<QString> workspaceId,
                                                   SignedInImportSource source) override;

private:
    std::shared_ptr<LinksImportRemoteSource> m_remote;
    std::unique_ptr<LinksImportGuestApplier> m_guestApplier;
};

} // namespace qm
