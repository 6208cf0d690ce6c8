/*
 * Sends one links import through the mobile API client and reduces the answer to a summary of
 * counts.
 */
#include "data/remote/link_actions_import_remote_source.h"

#include "core/network/mobile_api_client.h"
#include "core/network/mobile_links_import_response.h"

namespace qm {

// Defined out of line so that the interface's virtual table has one home.
LinksImportRemoteSource::~LinksImportRemoteSource() = default;

MobileLinksImportRemoteSource::MobileLinksImportRemoteSource(std::shared_ptr<MobileApiClient> api)
    : m_api(std::move(api)) {}

QCoro::Task<LinksImportSummary>
MobileLinksImportRemoteSource::importLinks(std::optional<OrderedJsonObject> exportDocument,
                                           bool processPrivate, std::optional<QString> sourceUrl,
                                           std::optional<QString> workspaceId) {
    // The client takes the workspace first and the private flag last, unlike this method. The
    // coroutine owns its by-value parameters, so they can be moved from.
    const MobileLinksImportResponse response = co_await m_api->postLinksImport(
        std::move(workspaceId), std::move(exportDocument), std::move(sourceUrl), processPrivate);
    LinksImportSummary::Fields fields;
    fields.imported = int(response.imported());
    fields.skipped = int(response.skipped());
    fields.gotContent = int(response.gotContent());
    fields.aiProcessed = int(response.aiProcessed());
    co_return LinksImportSummary(fields);
}

} // namespace qm
