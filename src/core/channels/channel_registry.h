#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace qm {

class EventChannel;
class MethodChannel;

// The in-process messenger between the host program and the application library: channels by name,
// made on first use by whichever side asks first. Not thread-safe: both sides use it on the UI thread.
class ChannelRegistry {
public:
    ChannelRegistry();
    ~ChannelRegistry();
    ChannelRegistry(const ChannelRegistry&) = delete;
    ChannelRegistry& operator=(const ChannelRegistry&) = delete;

    // The process's messenger, shared by the host and the library.
    static ChannelRegistry& instance();

    std::shared_ptr<MethodChannel> methodChannel(const QString& name);
    std::shared_ptr<EventChannel> eventChannel(const QString& name);

private:
    QHash<QString, std::shared_ptr<MethodChannel>> m_methodChannels;
    QHash<QString, std::shared_ptr<EventChannel>> m_eventChannels;
};

} // namespace qm
