/*
 * Queues opened URLs and sends them through the event channel's sink, trying again whenever URLs
 * arrive or a listener attaches.
 */
#include "host/app_links_plugin.h"

#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"

#include <utility>

namespace qm::host {

AppLinksPlugin::~AppLinksPlugin() {
    if (m_channel)
        m_channel->setStreamHandler(nullptr);
}

void AppLinksPlugin::registerWith(ChannelRegistry& messenger) {
    m_channel = messenger.eventChannel(appLinksEventChannelName());
    m_channel->setStreamHandler(this);
}

void AppLinksPlugin::openUrls(const QStringList& urls) {
    m_waiting += urls;
    flush();
}

void AppLinksPlugin::onListen(const QVariant&, EventSink sink) {
    m_sink = std::move(sink);
    flush();
}

void AppLinksPlugin::onCancel(const QVariant&) {
    m_sink = EventSink();
}

void AppLinksPlugin::flush() {
    // The sink is tested before each event, so if it goes inactive midway the remaining URLs stay
    // queued in order for the next listener.
    while (m_sink.isActive() && !m_waiting.isEmpty())
        m_sink.success(m_waiting.takeFirst());
}

} // namespace qm::host
