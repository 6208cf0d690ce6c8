#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qm {

class OrderedJsonObject;

// One call of the link-processing endpoint. The local media path never travels: it only selects the multipart
// body that carries the file.
struct ProcessingRequest {
    QString linkId;
    QString transactionId;
    QString userId;
    std::optional<QString> url;
    QString title;
    std::optional<QString> description;
    QString sourceType = QStringLiteral("website");
    QString callType;
    std::optional<QString> rawInformation;
    std::optional<QString> localMediaPath;
    std::optional<QString> contentHash;
    bool forceReprocess = false;
    bool titleLocked = false;
    QString appLanguage;

    // The endpoint's keys in its documented order; optional keys only when set, the flags only when true.
    OrderedJsonObject toJson() const;
    // Compact JSON text of toJson().
    QByteArray toJsonString() const;
    bool hasFile() const { return localMediaPath && !localMediaPath->isEmpty(); }
    // "ProcessingRequest(linkId: <id>, callType: <type>)"
    QString toString() const;
};

} // namespace qm
