#pragma once

#include "core/extension/ext_link_model.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QJsonObject;

namespace qm {

// The cached extension-style view of the library: newest links, categories and tags, and whose they are.
struct ExtensionSnapshot {
    QList<ExtLinkModel> links;
    QList<ExtCategoryModel> categories;
    QList<ExtTagModel> tags;
    std::optional<QDateTime> refreshedAt;
    std::optional<QString> userId;

    bool hasData() const { return !links.isEmpty() || !categories.isEmpty() || !tags.isEmpty(); }

    // Lists that are not lists (or null) are empty; non-object elements are skipped.
    static ExtensionSnapshot fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

} // namespace qm
