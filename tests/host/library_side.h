#pragma once

#include "core/channels/event_channel.h"
#include "core/channels/method_channel.h"

#include <QStringList>

#include <optional>

namespace qm {
class ChannelRegistry;
}

namespace qmtest {

// Stands in for the application library's share listener: asks the method channel and records what the
// event channels deliver.
class LibrarySide {
public:
    explicit LibrarySide(qm::ChannelRegistry& messenger);

    qm::MethodResult call(const QString& method);
    // The "getInitialMedia" answer: the JSON text, or nullopt for null.
    std::optional<QString> initialMedia();
    void reset();

    void listen();
    void cancel();
    void listenForLinks();

    QStringList events;
    QStringList links;

private:
    qm::ChannelRegistry& m_messenger;
    qm::EventSubscription m_media;
    qm::EventSubscription m_links;
};

} // namespace qmtest
