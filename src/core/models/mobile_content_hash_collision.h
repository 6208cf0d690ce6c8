#pragma once

#include <QString>

#include <optional>

class QJsonObject;

namespace qm {

// A pushed row the server did not store: a row with the same content hash (the existing id) was already
// there.
class MobileContentHashCollision {
public:
    // Both ids must be strings or null: anything else throws MalformedDataException.
    static MobileContentHashCollision fromJson(const QJsonObject& json);

    // Empty when the server named none.
    const QString& droppedId() const { return m_droppedId; }
    // Empty when the server named none or sent an empty id.
    const std::optional<QString>& existingId() const { return m_existingId; }

private:
    MobileContentHashCollision(QString droppedId, std::optional<QString> existingId)
        : m_droppedId(std::move(droppedId)), m_existingId(std::move(existingId)) {}

    QString m_droppedId;
    std::optional<QString> m_existingId;
};

} // namespace qm
