#pragma once

#include <QString>
#include <QVariantMap>

namespace qm {

// A conflict that the server keeps for the user to resolve. No value equality.
class SyncConflictEntity {
public:
    struct Fields {
        QString id;
        QString entityType;
        QString entityId;
        QVariantMap localVersion;  // empty when the server sent none
        QVariantMap remoteVersion; // empty when the server sent none
    };

    explicit SyncConflictEntity(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const QString& entityType() const { return m.entityType; }
    const QString& entityId() const { return m.entityId; }
    const QVariantMap& localVersion() const { return m.localVersion; }
    const QVariantMap& remoteVersion() const { return m.remoteVersion; }
    const Fields& fields() const { return m; }

private:
    Fields m;
};

} // namespace qm
