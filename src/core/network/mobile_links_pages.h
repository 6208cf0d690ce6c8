#pragma once

#include "core/network/mobile_paged_rows.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class MobileApiClient;
class MobileLinkRecord;

// Every link of the workspace (GET "/links", as MobileApiClient::getLinks reads them) handed over one page
// at a time: the next page is requested only when `onPage` has finished with this one (it gives false to
// stop), so a caller can write a page while the next one is decoded, without holding every row at once.
// With `updatedAfter` only the links changed after that time ("updated_after").
using LinksPageCallback = std::function<QCoro::Task<bool>(MobilePagedRows<MobileLinkRecord>)>;
QCoro::Task<void> readLinksPaged(MobileApiClient& client, QString workspaceId, LinksPageCallback onPage,
                                 std::optional<QDateTime> updatedAfter = std::nullopt);

} // namespace qm
