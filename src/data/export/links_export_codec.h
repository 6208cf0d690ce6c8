#pragma once

#include "domain/entities/links_export_document.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace qm {

// The links export file format: one compact UTF-8 JSON object with its keys in a fixed order. Every
// problem of a text or object is a LinksExportCodecException; nothing of a document that fails is kept.
class LinksExportCodec {
public:
    static constexpr const char* kSchemaVersion = "1.0";
    // Largest JSON text, in UTF-8 bytes, written or read; exactly this size is accepted.
    static constexpr qint64 kMaxBytes = 10485760;
    static const QString& sizeLimitMessage();

    // The document as a JSON object (for a request body; QJsonObject keeps its own key order).
    static QJsonObject encode(const LinksExportDocument& document);
    // The file's text: keys in the file's order, compact.
    static QByteArray encodeJson(const LinksExportDocument& document);

    // Refuses more than kMaxBytes before parsing.
    static LinksExportDocument decodeJson(const QByteArray& utf8);
    static LinksExportDocument decodeJsonString(const QString& text);
    static LinksExportDocument decode(const QJsonObject& object);
};

} // namespace qm
