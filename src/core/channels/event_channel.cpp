/*
 * Carries events from one stream handler to one listener, whichever arrives first. Attaching gives
 * the handler a sink stamped with a fresh generation, and an event passes only while that stamp
 * equals the channel's counter, so raising the counter silences older sinks. Sinks and
 * subscriptions hold the channel weakly and do nothing once it is gone.
 */
#include "core/channels/event_channel.h"

#include <utility>

namespace qm {

EventSink::EventSink(std::weak_ptr<EventChannel> channel, std::uint64_t generation)
    : m_channel(std::move(channel)), m_generation(generation) {}

void EventSink::success(const QVariant& event) const {
    if (const auto channel = m_channel.lock())
        channel->deliver(m_generation, [&](const EventListener& l) {
            if (l.onEvent)
                l.onEvent(event);
        });
}

void EventSink::error(const QString& code, const QString& message) const {
    if (const auto channel = m_channel.lock())
        channel->deliver(m_generation, [&](const EventListener& l) {
            if (l.onError)
                l.onError(code, message);
        });
}

// Only calls onDone: the listener stays attached until it is cancelled or replaced.
void EventSink::endOfStream() const {
    if (const auto channel = m_channel.lock())
        channel->deliver(m_generation, [](const EventListener& l) {
            if (l.onDone)
                l.onDone();
        });
}

bool EventSink::isActive() const {
    const auto channel = m_channel.lock();
    return channel && channel->sinkIsCurrent(m_generation);
}

EventSubscription::EventSubscription(std::weak_ptr<EventChannel> channel, std::uint64_t listenerId)
    : m_channel(std::move(channel)), m_listenerId(listenerId) {}

// The source's id becomes 0, which no listener has since ids start at 1, so its destructor cancels
// nothing.
EventSubscription::EventSubscription(EventSubscription&& other) noexcept
    : m_channel(std::move(other.m_channel)), m_listenerId(std::exchange(other.m_listenerId, 0)) {}

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        m_channel = std::move(other.m_channel);
        m_listenerId = std::exchange(other.m_listenerId, 0);
    }
    return *this;
}

EventSubscription::~EventSubscription() {
    cancel();
}

void EventSubscription::cancel() {
    // Cleared before the channel is called, so a nested cancel from the handler's onCancel finds
    // nothing to do.
    const std::uint64_t id = std::exchange(m_listenerId, 0);
    if (const auto channel = m_channel.lock(); channel && id != 0)
        channel->cancelListener(id);
    m_channel.reset();
}

bool EventSubscription::isActive() const {
    const auto channel = m_channel.lock();
    return channel && m_listenerId != 0 && channel->m_listener && channel->m_listener->id == m_listenerId;
}

EventChannel::EventChannel(QString name) : m_name(std::move(name)) {}

void EventChannel::setStreamHandler(StreamHandler* handler) {
    if (handler == m_handler)
        return;
    // A handler that goes away is not told anything more: it may be half destroyed.
    m_handler = handler;
    // Lets a listener that is already waiting be announced to the new handler, while the raised
    // generation mutes sinks held by the old one.
    m_handlerNotified = false;
    ++m_sinkGeneration;
    attachToHandler();
}

EventSubscription EventChannel::listen(const QVariant& arguments, EventListener listener) {
    // The handler sees onCancel for the old listener before onListen for the new one.
    if (m_listener)
        cancelListener(m_listener->id);
    const std::uint64_t id = m_nextListenerId++;
    m_listener = Listener{id, arguments, std::move(listener)};
    attachToHandler();
    return EventSubscription(weak_from_this(), id);
}

void EventChannel::attachToHandler() {
    if (!m_handler || !m_listener || m_handlerNotified)
        return;
    // Set before onListen, because a handler may send from inside that call and sinkIsCurrent
    // requires the flag.
    m_handlerNotified = true;
    // With a handler set first, the counter is 1, the first listener's sink gets 2, its cancel
    // makes 3 and the next sink gets 4.
    const std::uint64_t generation = ++m_sinkGeneration;
    m_handler->onListen(m_listener->arguments, EventSink(weak_from_this(), generation));
}

void EventChannel::cancelListener(std::uint64_t listenerId) {
    // A replaced listener's subscription still holds its old id: cancelling 1 while listener 2 is
    // attached must change nothing.
    if (!m_listener || m_listener->id != listenerId)
        return;
    // Copied before the reset destroys it. The channel's state is fully cleared before onCancel
    // runs, so a handler that calls back in finds no listener.
    const QVariant arguments = m_listener->arguments;
    const bool notify = m_handlerNotified && m_handler;
    m_listener.reset();
    m_handlerNotified = false;
    ++m_sinkGeneration;
    if (notify)
        m_handler->onCancel(arguments);
}

bool EventChannel::sinkIsCurrent(std::uint64_t generation) const {
    return m_listener && m_handlerNotified && generation == m_sinkGeneration;
}

void EventChannel::deliver(std::uint64_t generation, const std::function<void(const EventListener&)>& call) {
    if (!sinkIsCurrent(generation))
        return;
    // Copy: the listener may cancel itself (and so destroy its callbacks) from inside the call.
    const EventListener callbacks = m_listener->callbacks;
    call(callbacks);
}

} // namespace qm
