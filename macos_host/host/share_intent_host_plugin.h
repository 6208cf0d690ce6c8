#pragma once

#include "core/channels/event_channel.h"
#include "core/channels/method_channel.h"
#include "host/bundle_info.h"
#include "host/media_item.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace qm {
class ChannelRegistry;
}

namespace qm::host {

class PendingShareStore;
class SecurityScopedAccess;

// The one place through which every item that the host receives reaches the application library: share
// URLs, the application group's pending-share handoff, opened files and links, and dropped URLs and files.
// Each input becomes media JSON, sent over the share event channel while the library listens, else held
// for the share method channel's "getInitialMedia".
//
// Held items accumulate until the library calls "reset": several files opened at once, drops during start
// or two share URLs before the channels exist all stay, in arrival order, as one JSON array. Events sent
// while the library listens carry just the items of one input; "getInitialMedia" and the event that a new
// listener receives carry the held items, so at a cold start both routes give the same text.
class ShareIntentHostPlugin final : public StreamHandler {
public:
    ShareIntentHostPlugin(BundleInfo bundle, PendingShareStore& pendingShares,
                          SecurityScopedAccess& fileAccess);
    ~ShareIntentHostPlugin() override;
    ShareIntentHostPlugin(const ShareIntentHostPlugin&) = delete;
    ShareIntentHostPlugin& operator=(const ShareIntentHostPlugin&) = delete;

    // Opens both share channels on `messenger`, then replays the share URLs and files that came earlier and
    // consumes a waiting handoff. Called once, after every other plug-in.
    void registerWith(ChannelRegistry& messenger);
    bool channelsRegistered() const { return m_channelsRegistered; }

    // True when `urlText` is a share URL (published, queued, or consumed without a usable item).
    bool handleOpen(const QString& urlText, bool setInitialData);
    // An opened file, or a web address or file dropped on the window.
    void handleLocalFile(const QUrl& url);
    // Reads, removes and publishes the application group's pending share, once the channels exist.
    void consumePendingHandoff();

    void dispatchMethodCall(const QString& method, const QVariant& arguments,
                            const MethodResultCallback& result);
    void onListen(const QVariant& arguments, EventSink sink) override;
    void onCancel(const QVariant& arguments) override;

private:
    void publish(const QList<MediaItem>& items, bool setInitialData);
    bool sinkAttached() const { return m_eventSinkMedia.isActive(); }

    BundleInfo m_bundle;
    PendingShareStore& m_pendingShares;
    SecurityScopedAccess& m_fileAccess;

    QList<MediaItem> m_initialMedia;     // what "getInitialMedia" answers
    QList<MediaItem> m_undeliveredMedia; // held items that no listener has received yet
    EventSink m_eventSinkMedia;
    bool m_channelsRegistered = false;
    QList<QString> m_pendingUrls; // share URLs that came before the channels existed
    QList<QUrl> m_pendingFiles;   // opened files and dropped URLs that came before the channels existed

    std::shared_ptr<MethodChannel> m_methodChannel;
    std::shared_ptr<EventChannel> m_eventChannel;
};

} // namespace qm::host
