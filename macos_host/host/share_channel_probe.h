#pragma once

#include "core/channels/event_channel.h"

#include <cstdio>

namespace qm {
class ChannelRegistry;
}

namespace qm::host {

// A stand-in for the application library's listeners, for checking a running host from outside: it asks
// for the initial media, listens on the share and link channels and writes one line per answer or event
// ("initial <json|null>", "event <json>", "link <url>") to `out`, and resets the share channel after each
// event as the library does. Enabled by the environment variable kEnvironmentVariable.
class ShareChannelProbe {
public:
    static constexpr auto kEnvironmentVariable = "QM_HOST_CHANNEL_PROBE";

    ShareChannelProbe(ChannelRegistry& messenger, std::FILE* out);
    void attach();

private:
    void write(const char* kind, const QString& text);

    ChannelRegistry& m_messenger;
    std::FILE* m_out;
    EventSubscription m_media;
    EventSubscription m_links;
};

} // namespace qm::host
