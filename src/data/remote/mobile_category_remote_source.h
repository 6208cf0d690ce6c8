#pragma once

#include "core/utils/ordered_json_object.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace qm {

class MobileApiClient;

// The global category catalogue on the server. Failures reach the caller unchanged.
class MobileCategoryRemoteSource {
public:
    virtual ~MobileCategoryRemoteSource();
    // The catalogue entries as maps, names in `locale` ("en" when empty).
    virtual QCoro::Task<QList<OrderedJsonObject>> fetchGlobalCatalogue(QString locale) = 0;
};

class MobileCategoryRemoteSourceImpl : public MobileCategoryRemoteSource {
public:
    explicit MobileCategoryRemoteSourceImpl(std::shared_ptr<MobileApiClient> client);
    QCoro::Task<QList<OrderedJsonObject>> fetchGlobalCatalogue(QString locale) override;

private:
    std::shared_ptr<MobileApiClient> m_client;
};

} // namespace qm
