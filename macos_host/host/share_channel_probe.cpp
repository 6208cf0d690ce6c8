/*
 * Plays the part of a listening library on the share and link channels and prints what comes back.
 * attach() sends the request and opens both subscriptions, and their callbacks all end in write().
 * Those callbacks capture this, so the probe must stay alive while they can still run.
 */
#include "host/share_channel_probe.h"

#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "core/channels/method_channel.h"

namespace qm::host {

ShareChannelProbe::ShareChannelProbe(ChannelRegistry& messenger, std::FILE* out)
    : m_messenger(messenger), m_out(out) {}

void ShareChannelProbe::attach() {
    const auto methods = m_messenger.methodChannel(shareMethodChannelName());
    methods->invoke(QLatin1String(kGetInitialMediaMethod), {}, [this](const MethodResult& result) {
        write("initial", result.value.isNull() ? QStringLiteral("null") : result.value.toString());
    });
    m_media = m_messenger.eventChannel(shareEventChannelName())
                  ->listen({}, EventListener{[this, methods](const QVariant& event) {
                                                 write("event", event.toString());
                                                 // Clears what the host still holds, so a later
                                                 // request for the initial media does not repeat
                                                 // these items.
                                                 methods->invoke(QLatin1String(kResetMethod), {}, {});
                                             },
                                             {},
                                             {}});
    m_links =
        m_messenger.eventChannel(appLinksEventChannelName())
            ->listen({}, EventListener{
                             [this](const QVariant& event) { write("link", event.toString()); }, {}, {}});
    write("ready", {});
}

void ShareChannelProbe::write(const char* kind, const QString& text) {
    std::fprintf(m_out, "%s %s\n", kind, text.toUtf8().constData());
    // A pipe or file is block-buffered: without the flush a waiting reader would see nothing yet.
    std::fflush(m_out);
}

} // namespace qm::host
