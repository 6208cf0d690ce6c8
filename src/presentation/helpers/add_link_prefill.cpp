/*
 * Builds the add-link prefill from a share result, a clipboard URL or a route extra, and packs one
 * for the route. prefillRouteExtra stores the struct itself in a QVariant, and
 * prefillFromRouteExtra recognises it by its exact meta type, so it comes back with its attachment
 * fields intact. Maps are read field by field instead.
 */
#include "presentation/helpers/add_link_prefill.h"

#include "platform/share_intent/share_processing_result.h"

#include <QJSValue>
#include <QVariantMap>

namespace qm {

namespace {

// Converts nothing: a number or boolean under the key gives nullopt, not its text, and so does a
// missing key.
std::optional<QString> textField(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

PendingAddLinkPrefill prefillFromShare(const ShareOpenPrefillDialog& result) {
    PendingAddLinkPrefill prefill;
    prefill.url = result.url;
    prefill.title = result.title;
    prefill.text = result.description;
    prefill.sourceType = result.sourceType.value_or(QStringLiteral("share_intent"));
    prefill.attachmentPath = result.localPath;
    prefill.hasAttachment = result.localPath.has_value();
    // A file name without a copied file is dropped, so a name set here implies hasAttachment.
    prefill.attachmentName = result.localPath ? result.fileName : std::nullopt;
    return prefill;
}

PendingAddLinkPrefill prefillFromClipboard(const QString& url) {
    PendingAddLinkPrefill prefill;
    prefill.url = url.trimmed();
    prefill.sourceType = QStringLiteral("clipboard");
    prefill.hasAttachment = false;
    return prefill;
}

QVariant prefillRouteExtra(const PendingAddLinkPrefill& prefill) {
    return QVariant::fromValue(prefill);
}

PendingAddLinkPrefill prefillFromRouteExtra(const QVariant& extra) {
    if (extra.metaType() == QMetaType::fromType<PendingAddLinkPrefill>())
        return extra.value<PendingAddLinkPrefill>();
    PendingAddLinkPrefill prefill;
    QVariantMap map;
    if (extra.typeId() == QMetaType::QVariantMap)
        map = extra.toMap();
    else if (extra.metaType() == QMetaType::fromType<QJSValue>())
        map = extra.value<QJSValue>().toVariant().toMap();
    else
        return prefill;
    prefill.url = textField(map, QStringLiteral("url"));
    prefill.title = textField(map, QStringLiteral("title"));
    prefill.text = textField(map, QStringLiteral("text"));
    // An absent or empty source keeps the default that a fresh prefill starts with.
    if (const std::optional<QString> source = textField(map, QStringLiteral("sourceType")); source && !source->isEmpty())
        prefill.sourceType = *source;
    return prefill;
}

} // namespace qm
