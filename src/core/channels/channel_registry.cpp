/*
 * Hands out one shared channel per name and keeps a reference itself, so a channel outlives the
 * callers that drop theirs.
 */
#include "core/channels/channel_registry.h"

#include "core/channels/event_channel.h"
#include "core/channels/method_channel.h"

namespace qm {

ChannelRegistry::ChannelRegistry() = default;
ChannelRegistry::~ChannelRegistry() = default;

ChannelRegistry& ChannelRegistry::instance() {
    static ChannelRegistry registry;
    return registry;
}

std::shared_ptr<MethodChannel> ChannelRegistry::methodChannel(const QString& name) {
    // An unknown name inserts an empty pointer, and the reference lets the new channel fill that
    // same slot.
    auto& slot = m_methodChannels[name];
    if (!slot)
        slot = std::make_shared<MethodChannel>(name);
    return slot;
}

std::shared_ptr<EventChannel> ChannelRegistry::eventChannel(const QString& name) {
    auto& slot = m_eventChannels[name];
    if (!slot)
        slot = std::make_shared<EventChannel>(name);
    return slot;
}

} // namespace qm
