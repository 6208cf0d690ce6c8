#pragma once

#include <QList>

class QJsonObject;

namespace qm {

// A page of records under "data" with nothing else kept: deleted ids, devices, the global category
// catalogue. Instantiated for MobileIdRecord, MobileDeviceRecord and MobileGlobalCategoryRecord.
template <typename Record> class MobileDataPage {
public:
    // "data" must be an array of objects (or null or absent) and "meta" an object (or null or absent):
    // anything else, or an item its record refuses, throws MalformedDataException.
    static MobileDataPage fromJson(const QJsonObject& json);

    const QList<Record>& data() const { return m_data; }

private:
    explicit MobileDataPage(QList<Record> data) : m_data(std::move(data)) {}

    QList<Record> m_data;
};

class MobileIdRecord;
class MobileDeviceRecord;
class MobileGlobalCategoryRecord;
extern template class MobileDataPage<MobileIdRecord>;
extern template class MobileDataPage<MobileDeviceRecord>;
extern template class MobileDataPage<MobileGlobalCategoryRecord>;

} // namespace qm
