#pragma once

#include "core/utils/ordered_json_object.h"
#include "domain/entities/links_import_summary.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

class MobileApiClient;

// The server-side links import: from an export document (already in its file form, keys in order) or from
// a source URL, into a workspace or the personal one.
class LinksImportRemoteSource {
public:
    virtual ~LinksImportRemoteSource();
    virtual QCoro::Task<LinksImportSummary> importLinks(std::optional<OrderedJsonObject> exportDocument,
                                                        bool processPrivate, std::optional<QString> sourceUrl,
                                                        std::optional<QString> workspaceId) = 0;
};

// The import over the mobile API; the answer's four counts become the summary, the per-link results are
// not passed on. Failures reach the caller unchanged. Sent once.
class MobileLinksImportRemoteSource final : public LinksImportRemoteSource {
public:
    explicit MobileLinksImportRemoteSource(std::shared_ptr<MobileApiClient> api);

    QCoro::Task<LinksImportSummary> importLinks(std::optional<OrderedJsonObject> exportDocument,
                                                bool processPrivate, std::optional<QString> sourceUrl,
                                                std::optional<QString> workspaceId) override;

private:
    std::shared_ptr<MobileApiClient> m_api;
};

} // namespace qm
