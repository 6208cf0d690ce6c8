/*
 * Tests the event and method channels, with a fresh registry in each test and no plug-in or host
 * involved. A handler stands on the producing side and is given a sink through onListen; a
 * listener on the other side receives what that sink sends for as long as its subscription is
 * held. The event tests check who is told what when a listener or a handler arrives, is replaced
 * or leaves. Handlers are passed as bare pointers, so the tests take them off the channel before
 * they go out of scope.
 */
#include "core/channels/channel_registry.h"
#include "core/channels/event_channel.h"
#include "core/channels/method_channel.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using qm::EventListener;
using qm::EventSink;
using qm::MethodResult;

// Records what the producing side sees and keeps the latest sink.
class RecordingHandler : public qm::StreamHandler {
public:
    void onListen(const QVariant& arguments, EventSink s) override {
        calls.append(QStringLiteral("listen:") + arguments.toString());
        // Overwritten by the next onListen, so a test that needs an earlier sink must copy it
        // first.
        sink = s;
    }
    void onCancel(const QVariant& arguments) override {
        calls.append(QStringLiteral("cancel:") + arguments.toString());
    }

    QStringList calls;
    EventSink sink;
};

// The list is captured by reference and must outlive the subscription; the other two callbacks
// stay empty.
EventListener recordInto(QStringList& events) {
    return EventListener{[&events](const QVariant& e) { events.append(e.toString()); }, {}, {}};
}

TEST(EventChannel, ListenerBeforeHandlerIsHandedOverWhenTheHandlerArrives) {
    qm::ChannelRegistry registry;
    QStringList events;
    // Held in a local, because a dropped subscription cancels itself and the handler would then
    // find no listener.
    auto subscription =
        registry.eventChannel(QStringLiteral("c"))->listen(QStringLiteral("a"), recordInto(events));
    RecordingHandler handler;
    registry.eventChannel(QStringLiteral("c"))->setStreamHandler(&handler);
    EXPECT_EQ(handler.calls, QStringList{QStringLiteral("listen:a")});
    handler.sink.success(QStringLiteral("one"));
    EXPECT_EQ(events, QStringList{QStringLiteral("one")});
    // The subscription is destroyed after the handler here; were the handler still set, that
    // cancel would reach a dead object.
    registry.eventChannel(QStringLiteral("c"))->setStreamHandler(nullptr);
}

TEST(EventChannel, NewListenerCancelsTheOldOneAndItsSinkGoesQuiet) {
    qm::ChannelRegistry registry;
    RecordingHandler handler;
    const auto channel = registry.eventChannel(QStringLiteral("c"));
    channel->setStreamHandler(&handler);
    QStringList first;
    QStringList second;
    auto a = channel->listen(QStringLiteral("1"), recordInto(first));
    const EventSink oldSink = handler.sink;
    auto b = channel->listen(QStringLiteral("2"), recordInto(second));
    EXPECT_EQ(handler.calls, (QStringList{QStringLiteral("listen:1"), QStringLiteral("cancel:1"),
                                          QStringLiteral("listen:2")}));
    EXPECT_FALSE(a.isActive());
    EXPECT_FALSE(oldSink.isActive());
    // A replaced sink swallows the value: it must reach neither the old list nor the new one.
    oldSink.success(QStringLiteral("stale"));
    handler.sink.success(QStringLiteral("fresh"));
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second, QStringList{QStringLiteral("fresh")});

    a.cancel(); // already replaced: the current listener stays
    EXPECT_TRUE(b.isActive());
    channel->setStreamHandler(nullptr);
}

TEST(EventChannel, DroppingTheSubscriptionCancels) {
    qm::ChannelRegistry registry;
    RecordingHandler handler;
    const auto channel = registry.eventChannel(QStringLiteral("c"));
    channel->setStreamHandler(&handler);
    QStringList events;
    {
        auto subscription = channel->listen({}, recordInto(events));
        auto moved = std::move(subscription);
        // Moving hands over the duty to cancel, so two objects going out of scope give one cancel,
        // not two.
        EXPECT_FALSE(subscription.isActive());
        EXPECT_TRUE(moved.isActive());
    }
    EXPECT_EQ(handler.calls, (QStringList{QStringLiteral("listen:"), QStringLiteral("cancel:")}));
    EXPECT_FALSE(handler.sink.isActive());
    EXPECT_FALSE(channel->hasListener());
    channel->setStreamHandler(nullptr);
}

TEST(EventChannel, ListenerMayCancelItselfWhileHandlingAnEvent) {
    qm::ChannelRegistry registry;
    RecordingHandler handler;
    const auto channel = registry.eventChannel(QStringLiteral("c"));
    channel->setStreamHandler(&handler);
    QStringList events;
    qm::EventSubscription subscription;
    // Cancelling from inside the callback ends the listening while the event is still being
    // delivered; "two", sent through the same sink, then goes nowhere.
    subscription = channel->listen({}, EventListener{[&](const QVariant& e) {
                                                         events.append(e.toString());
                                                         subscription.cancel();
                                                     },
                                                     {},
                                                     {}});
    handler.sink.success(QStringLiteral("one"));
    handler.sink.success(QStringLiteral("two"));
    EXPECT_EQ(events, QStringList{QStringLiteral("one")});
    channel->setStreamHandler(nullptr);
}

TEST(EventChannel, ReplacedHandlerIsNotCalledAgainAndTheNewOneGetsTheListener) {
    qm::ChannelRegistry registry;
    const auto channel = registry.eventChannel(QStringLiteral("c"));
    RecordingHandler first;
    RecordingHandler second;
    channel->setStreamHandler(&first);
    QStringList events;
    auto subscription = channel->listen({}, recordInto(events));
    channel->setStreamHandler(&second);
    EXPECT_FALSE(first.sink.isActive());
    // The first handler loses its sink without an onCancel; the listener stays and is announced to
    // the second handler.
    EXPECT_EQ(first.calls, QStringList{QStringLiteral("listen:")});
    EXPECT_EQ(second.calls, QStringList{QStringLiteral("listen:")});
    channel->setStreamHandler(nullptr);
    // No handler is set by now, so this cancel is reported to nobody.
    subscription.cancel();
    EXPECT_EQ(second.calls, QStringList{QStringLiteral("listen:")});
}

TEST(MethodChannel, AnswersEveryCallExactlyOnce) {
    qm::ChannelRegistry registry;
    const auto channel = registry.methodChannel(QStringLiteral("m"));
    QList<MethodResult::Kind> answers;
    const auto record = [&](const MethodResult& r) { answers.append(r.kind); };

    channel->invoke(QStringLiteral("x"), {}, record);
    EXPECT_EQ(answers, QList<MethodResult::Kind>{MethodResult::Kind::NoHandler});

    qm::MethodResultCallback kept;
    channel->setHandler([&](const QString& method, const QVariant&, qm::MethodResultCallback result) {
        if (method == QLatin1String("later")) {
            kept = result;
            return;
        }
        result(MethodResult::success(method));
        // A second answer to the same call is dropped, so "now" adds one Success.
        result(MethodResult::error(QStringLiteral("twice")));
    });
    answers.clear();
    channel->invoke(QStringLiteral("now"), {}, record);
    channel->invoke(QStringLiteral("later"), {}, record);
    EXPECT_EQ(answers, QList<MethodResult::Kind>{MethodResult::Kind::Success});
    // The kept callback still works after invoke has returned: its first answer counts and its
    // second is ignored, which makes two answers for two calls.
    kept(MethodResult::notImplemented());
    kept(MethodResult::success());
    EXPECT_EQ(answers,
              (QList<MethodResult::Kind>{MethodResult::Kind::Success, MethodResult::Kind::NotImplemented}));
}

// The first event test relies on this: it looks "c" up again instead of keeping the pointer.
TEST(ChannelRegistry, OneChannelPerName) {
    qm::ChannelRegistry registry;
    EXPECT_EQ(registry.eventChannel(QStringLiteral("a")), registry.eventChannel(QStringLiteral("a")));
    EXPECT_NE(registry.eventChannel(QStringLiteral("a")), registry.eventChannel(QStringLiteral("b")));
    EXPECT_EQ(registry.methodChannel(QStringLiteral("a")), registry.methodChannel(QStringLiteral("a")));
}

} // namespace
