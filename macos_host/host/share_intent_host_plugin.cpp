/*
 * Turns share URLs, local files and stored handoffs into media items and passes them on through
 * publish(). Input that arrives before registerWith() waits in two queues and is replayed there.
 * publish() either sends an event to the current listener or holds the items in two lists: one
 * answers later requests until a reset, the other is emptied by the next onListen(). The flag, the
 * queues and the lists are changed without locking, so calls must not overlap between threads.
 */
#include "host/share_intent_host_plugin.h"

#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "host/link_file_reader.h"
#include "host/pending_share_store.h"
#include "host/security_scoped_access.h"
#include "host/share_url_parser.h"

#include <utility>

namespace qm::host {

namespace {
bool isNonEmpty(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

// At most one item from a handoff: a file share with a usable path, else the address, else the message.
std::optional<MediaItem> mediaFromPendingShare(const PendingShare& share) {
    // A path that is not a readable regular file is no usable path: fall through to the address.
    if (share.type == QStringLiteral("file") && isNonEmpty(share.path) &&
        LinkFileReader::isHandOverFile(*share.path))
        return MediaItem::file(*share.path);
    if (isNonEmpty(share.url)) {
        std::optional<QString> message;
        // A message that only repeats the address is dropped, so the item does not show the same
        // text twice.
        if (isNonEmpty(share.message) && share.message != share.url)
            message = share.message;
        return MediaItem::url(*share.url, std::move(message));
    }
    if (isNonEmpty(share.message))
        return MediaItem::text(*share.message);
    return std::nullopt;
}
} // namespace

ShareIntentHostPlugin::ShareIntentHostPlugin(BundleInfo bundle, PendingShareStore& pendingShares,
                                             SecurityScopedAccess& fileAccess)
    : m_bundle(std::move(bundle)), m_pendingShares(pendingShares), m_fileAccess(fileAccess) {}

// The method handler captures this and the event channel has a plain pointer to it. The channels
// are shared and can outlive the plugin, so both links are cut here.
ShareIntentHostPlugin::~ShareIntentHostPlugin() {
    if (m_methodChannel)
        m_methodChannel->setHandler({});
    if (m_eventChannel)
        m_eventChannel->setStreamHandler(nullptr);
}

void ShareIntentHostPlugin::registerWith(ChannelRegistry& messenger) {
    m_methodChannel = messenger.methodChannel(shareMethodChannelName());
    m_methodChannel->setHandler(
        [this](const QString& method, const QVariant& arguments, MethodResultCallback result) {
            dispatchMethodCall(method, arguments, result);
        });
    m_eventChannel = messenger.eventChannel(shareEventChannelName());
    m_eventChannel->setStreamHandler(this);
    // Must be set before the replay: handleOpen() and handleLocalFile() would otherwise put each
    // item back into its queue.
    m_channelsRegistered = true;

    // The exchange empties the member before the loop starts, so the loop walks a list that nobody
    // else changes.
    for (const QString& url : std::exchange(m_pendingUrls, {}))
        handleOpen(url, true);
    for (const QUrl& file : std::exchange(m_pendingFiles, {}))
        handleLocalFile(file);
    consumePendingHandoff();
}

bool ShareIntentHostPlugin::handleOpen(const QString& urlText, bool setInitialData) {
    if (!ShareUrlParser::hasMatchingSchemePrefix(urlText, m_bundle.bundleIdentifier))
        return false;
    if (!m_channelsRegistered) {
        m_pendingUrls.append(urlText);
        return true;
    }
    const QList<MediaItem> items = ShareUrlParser::mediaFromShareHandoffUrl(urlText);
    if (!items.isEmpty())
        publish(items, setInitialData);
    // Also true when no usable item was found: the URL was a share URL, so the caller should not
    // try it as something else.
    return true;
}

void ShareIntentHostPlugin::handleLocalFile(const QUrl& url) {
    if (!m_channelsRegistered) {
        m_pendingFiles.append(url);
        return;
    }
    // The file is read between start and stop, and stop runs also when no item came out of it. A
    // refused start does not end the attempt, since the file may be readable without a grant.
    const bool granted = m_fileAccess.start(url);
    if (const std::optional<MediaItem> item = LinkFileReader::mediaItemFor(url))
        publish({*item}, false);
    if (granted)
        m_fileAccess.stop(url);
}

void ShareIntentHostPlugin::consumePendingHandoff() {
    if (!m_channelsRegistered)
        return;
    const QString groupId = m_bundle.appGroupId.trimmed();
    if (groupId.isEmpty())
        return;
    const std::optional<PendingShare> share = m_pendingShares.take(groupId);
    if (!share)
        return;
    if (const std::optional<MediaItem> item = mediaFromPendingShare(*share))
        publish({*item}, false);
}

void ShareIntentHostPlugin::publish(const QList<MediaItem>& items, bool setInitialData) {
    // Input for which mediaJsonText() gives nothing is dropped here, before it can join either
    // held list.
    const std::optional<QString> json = mediaJsonText(items);
    if (!json)
        return;
    const bool attached = sinkAttached();
    // With no listener, A goes into both lists. With a listener and setInitialData, A is sent and
    // also kept for later requests; with a listener alone it is only sent.
    if (!attached || setInitialData)
        m_initialMedia += items;
    if (attached)
        m_eventSinkMedia.success(*json);
    else
        m_undeliveredMedia += items;
}

void ShareIntentHostPlugin::dispatchMethodCall(const QString& method, const QVariant&,
                                               const MethodResultCallback& result) {
    if (method == QLatin1String(kGetInitialMediaMethod)) {
        const std::optional<QString> json =
            m_initialMedia.isEmpty() ? std::nullopt : mediaJsonText(m_initialMedia);
        result(MethodResult::success(json ? QVariant(*json) : QVariant()));
    } else if (method == QLatin1String(kResetMethod)) {
        m_initialMedia.clear();
        // Without this, a listener that attaches after the reset would still receive the old
        // items.
        m_undeliveredMedia.clear();
        result(MethodResult::success());
    } else {
        result(MethodResult::notImplemented());
    }
}

void ShareIntentHostPlugin::onListen(const QVariant&, EventSink sink) {
    m_eventSinkMedia = std::move(sink);
    if (m_undeliveredMedia.isEmpty())
        return;
    // Only the undelivered list is emptied. After a cold start with A and B, the listener gets
    // both in one event, and a request for the initial media still answers A and B until the
    // reset.
    const QList<MediaItem> held = std::exchange(m_undeliveredMedia, {});
    if (const std::optional<QString> json = mediaJsonText(held))
        m_eventSinkMedia.success(*json);
}

void ShareIntentHostPlugin::onCancel(const QVariant&) {
    // Puts back the sink's state from before the first onListen(), so new items are held again.
    m_eventSinkMedia = EventSink();
}

} // namespace qm::host
