/*
 * Reads the global category catalogue with one API call and turns each record into its ordered
 * JSON map, in the order of the answer; an empty answer gives an empty list.
 */
#include "data/remote/mobile_category_remote_source.h"

#include "core/models/mobile_global_categories_page.h"
#include "core/network/mobile_api_client.h"

namespace qm {

MobileCategoryRemoteSource::~MobileCategoryRemoteSource() = default;

MobileCategoryRemoteSourceImpl::MobileCategoryRemoteSourceImpl(std::shared_ptr<MobileApiClient> client)
    : m_client(std::move(client)) {}

QCoro::Task<QList<OrderedJsonObject>> MobileCategoryRemoteSourceImpl::fetchGlobalCatalogue(QString locale) {
    // A failure leaves here, before the list exists, so the caller gets the whole catalogue or an
    // exception.
    const MobileGlobalCategoriesPage page = co_await m_client->getGlobalCategories(locale);
    QList<OrderedJsonObject> entries;
    entries.reserve(page.data().size());
    for (const MobileGlobalCategoryRecord& record : page.data())
        entries.append(record.toJson());
    co_return entries;
}

} // namespace qm
