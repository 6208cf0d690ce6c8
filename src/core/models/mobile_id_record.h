#pragma once

#include <QString>

class QJsonObject;

namespace qm {

// One id of a list of deleted rows.
class MobileIdRecord {
public:
    // "id" must be a string: anything else throws MalformedDataException.
    static MobileIdRecord fromJson(const QJsonObject& json);

    const QString& id() const { return m_id; }

private:
    explicit MobileIdRecord(QString id) : m_id(std::move(id)) {}

    QString m_id;
};

} // namespace qm
