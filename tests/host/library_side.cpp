/*
 * Plays the application's side of the share and link channels for the host tests. Questions go
 * through the method channel and are answered within the call; events are appended to public lists
 * while a subscription is held.
 */
#include "library_side.h"

#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"

#include <gtest/gtest.h>

namespace qmtest {

LibrarySide::LibrarySide(qm::ChannelRegistry& messenger) : m_messenger(messenger) {}

// The callback writes to a local by reference, so the answer must come before invoke returns. A
// missing one fails the test and is replaced by noHandler.
qm::MethodResult LibrarySide::call(const QString& method) {
    std::optional<qm::MethodResult> answer;
    m_messenger.methodChannel(qm::shareMethodChannelName())
        ->invoke(method, {}, [&](const qm::MethodResult& result) { answer = result; });
    EXPECT_TRUE(answer.has_value()) << "the host answers share calls at once";
    return answer.value_or(qm::MethodResult::noHandler());
}

std::optional<QString> LibrarySide::initialMedia() {
    const qm::MethodResult result = call(QLatin1String(qm::kGetInitialMediaMethod));
    EXPECT_EQ(result.kind, qm::MethodResult::Kind::Success);
    // Null means that no media is waiting, which callers can tell from an empty text.
    if (result.value.isNull())
        return std::nullopt;
    EXPECT_EQ(result.value.typeId(), QMetaType::QString);
    return result.value.toString();
}

void LibrarySide::reset() {
    const qm::MethodResult result = call(QLatin1String(qm::kResetMethod));
    EXPECT_EQ(result.kind, qm::MethodResult::Kind::Success);
    EXPECT_TRUE(result.value.isNull());
}

void LibrarySide::listen() {
    // Replaces an earlier subscription; the recorded events are kept.
    m_media =
        m_messenger.eventChannel(qm::shareEventChannelName())
            ->listen({},
                     qm::EventListener{[this](const QVariant& e) { events.append(e.toString()); }, {}, {}});
}

void LibrarySide::cancel() {
    m_media.cancel();
}

void LibrarySide::listenForLinks() {
    m_links =
        m_messenger.eventChannel(qm::appLinksEventChannelName())
            ->listen({},
                     qm::EventListener{[this](const QVariant& e) { links.append(e.toString()); }, {}, {}});
}

} // namespace qmtest
