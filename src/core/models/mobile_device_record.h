#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QJsonObject;

namespace qm {

// A registered device of the user.
class MobileDeviceRecord {
public:
    struct Fields {
        QString id;
        std::optional<QString> userId;
        std::optional<QString> deviceName;
        std::optional<QString> platform;
        std::optional<QString> pushToken;
        std::optional<QString> alias;
        std::optional<QDateTime> lastSeenAt;
        QDateTime createdAt;
        QDateTime updatedAt;
    };

    // "id" must be a string and the other texts strings or null: anything else throws MalformedDataException.
    static MobileDeviceRecord fromJson(const QJsonObject& json);
    // All nine keys.
    OrderedJsonObject toJson() const;

    const Fields& fields() const { return m; }
    const QString& id() const { return m.id; }
    const std::optional<QString>& userId() const { return m.userId; }
    const std::optional<QString>& deviceName() const { return m.deviceName; }
    const std::optional<QString>& platform() const { return m.platform; }
    const std::optional<QString>& pushToken() const { return m.pushToken; }
    const std::optional<QString>& alias() const { return m.alias; }
    const std::optional<QDateTime>& lastSeenAt() const { return m.lastSeenAt; }
    const QDateTime& createdAt() const { return m.createdAt; }
    const QDateTime& updatedAt() const { return m.updatedAt; }

private:
    explicit MobileDeviceRecord(Fields fields) : m(std::move(fields)) {}

    Fields m;
};

} // namespace qm
