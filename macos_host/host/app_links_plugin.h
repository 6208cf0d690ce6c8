#pragma once

#include "core/channels/event_channel.h"

#include <QStringList>

#include <memory>

namespace qm {
class ChannelRegistry;
}

namespace qm::host {

// Incoming application links: opened URLs that are not share URLs (sign-in callbacks, invite links) go to
// the application library's own link handling over their own event channel, one URL text per event, and
// never over the share channels. Links that come while nobody listens wait, in order, for the listener.
class AppLinksPlugin final : public StreamHandler {
public:
    AppLinksPlugin() = default;
    ~AppLinksPlugin() override;
    AppLinksPlugin(const AppLinksPlugin&) = delete;
    AppLinksPlugin& operator=(const AppLinksPlugin&) = delete;

    void registerWith(ChannelRegistry& messenger);
    void openUrls(const QStringList& urls);

    void onListen(const QVariant& arguments, EventSink sink) override;
    void onCancel(const QVariant& arguments) override;

private:
    void flush();

    EventSink m_sink;
    QStringList m_waiting;
    std::shared_ptr<EventChannel> m_channel;
};

} // namespace qm::host
