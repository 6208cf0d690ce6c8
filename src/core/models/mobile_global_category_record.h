#pragma once

#include "core/utils/ordered_json_object.h"

#include <QMap>
#include <QString>

#include <optional>

class QJsonObject;

namespace qm {

// An entry of the global category catalogue.
class MobileGlobalCategoryRecord {
public:
    struct Fields {
        QString id;
        QString canonicalKey;
        bool isActive = true;
        std::optional<QString> mergedIntoId;
        QString name;                        // trimmed; the canonical key when the server sent none
        QMap<QString, QString> translations; // locale -> name, only non-empty texts
    };

    // Tolerant throughout; never throws.
    static MobileGlobalCategoryRecord fromJson(const QJsonObject& json);
    OrderedJsonObject toJson() const;

    const Fields& fields() const { return m; }
    const QString& id() const { return m.id; }
    const QString& canonicalKey() const { return m.canonicalKey; }
    bool isActive() const { return m.isActive; }
    const std::optional<QString>& mergedIntoId() const { return m.mergedIntoId; }
    const QString& name() const { return m.name; }
    const QMap<QString, QString>& translations() const { return m.translations; }

private:
    explicit MobileGlobalCategoryRecord(Fields fields) : m(std::move(fields)) {}

    Fields m;
};

} // namespace qm
