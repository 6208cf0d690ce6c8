#pragma once

#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "core/channels/event_channel.h"
#include "core/channels/method_channel.h"

namespace qmtest {

// Plays the host program on the share channels: answers the method channel and sends media JSON events to
// whoever listens on the event channel.
class ShareEventHost final : public qm::StreamHandler {
public:
    explicit ShareEventHost(qm::ChannelRegistry& messenger) : m_messenger(messenger) {
        m_messenger.methodChannel(qm::shareMethodChannelName())
            ->setHandler([](const QString&, const QVariant&, qm::MethodResultCallback reply) {
                reply(qm::MethodResult::success());
            });
        m_messenger.eventChannel(qm::shareEventChannelName())->setStreamHandler(this);
    }
    ~ShareEventHost() override {
        m_messenger.eventChannel(qm::shareEventChannelName())->setStreamHandler(nullptr);
    }
    void onListen(const QVariant&, qm::EventSink sink) override { m_sink = sink; }
    void onCancel(const QVariant&) override { m_sink = {}; }
    void send(const QString& json) { m_sink.success(json); }

private:
    qm::ChannelRegistry& m_messenger;
    qm::EventSink m_sink;
};

} // namespace qmtest
