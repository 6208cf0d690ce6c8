#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class EventChannel;

// Handed to the stream handler when a listener attaches; sends to that listener only. After the listener
// cancels (or is replaced by a newer one) the sink goes quiet, so a stale sink can never reach a new
// listener.
class EventSink {
public:
    EventSink() = default;

    void success(const QVariant& event) const;
    void error(const QString& code, const QString& message = {}) const;
    void endOfStream() const;
    bool isActive() const;

private:
    friend class EventChannel;
    EventSink(std::weak_ptr<EventChannel> channel, std::uint64_t generation);

    std::weak_ptr<EventChannel> m_channel;
    std::uint64_t m_generation = 0;
};

// The producing side of an event channel.
class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    virtual void onListen(const QVariant& arguments, EventSink sink) = 0;
    virtual void onCancel(const QVariant& arguments) = 0;
};

// The consuming side's callbacks.
struct EventListener {
    std::function<void(const QVariant& event)> onEvent;
    std::function<void(const QString& code, const QString& message)> onError;
    std::function<void()> onDone;
};

// A listener's hold on an event channel; cancels when destroyed. Move-only.
class EventSubscription {
public:
    EventSubscription() = default;
    EventSubscription(EventSubscription&& other) noexcept;
    EventSubscription& operator=(EventSubscription&& other) noexcept;
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;
    ~EventSubscription();

    void cancel();
    bool isActive() const;

private:
    friend class EventChannel;
    EventSubscription(std::weak_ptr<EventChannel> channel, std::uint64_t listenerId);

    std::weak_ptr<EventChannel> m_channel;
    std::uint64_t m_listenerId = 0;
};

// A named one-way stream between the host program and the application library inside one process.
// At most one listener at a time: a new listen cancels the previous one first. A listener that attaches
// before a stream handler exists is kept and handed to the handler as soon as one is set, so the two sides
// may start in either order. Used on the UI thread only; made by ChannelRegistry.
class EventChannel : public std::enable_shared_from_this<EventChannel> {
public:
    explicit EventChannel(QString name);

    const QString& name() const { return m_name; }

    // Producing side. The handler is not owned; clear it (nullptr) before it is destroyed.
    void setStreamHandler(StreamHandler* handler);

    // Consuming side.
    [[nodiscard]] EventSubscription listen(const QVariant& arguments, EventListener listener);
    bool hasListener() const { return m_listener.has_value(); }

private:
    friend class EventSink;
    friend class EventSubscription;

    struct Listener {
        std::uint64_t id = 0;
        QVariant arguments;
        EventListener callbacks;
    };

    void attachToHandler();
    void cancelListener(std::uint64_t listenerId);
    bool sinkIsCurrent(std::uint64_t generation) const;
    void deliver(std::uint64_t generation, const std::function<void(const EventListener&)>& call);

    QString m_name;
    StreamHandler* m_handler = nullptr;
    std::optional<Listener> m_listener;
    bool m_handlerNotified = false; // whether the handler saw onListen for the current listener
    std::uint64_t m_nextListenerId = 1;
    std::uint64_t m_sinkGeneration = 0; // the generation of the only sink that may still deliver
};

} // namespace qm
