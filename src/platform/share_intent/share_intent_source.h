#pragma once

#include "platform/share_intent/shared_media_record.h"

#include <QCoroTask>
#include <QList>

#include <exception>
#include <functional>
#include <memory>

namespace qm {

// The share listener's view of the host's share channels.
class ShareIntentSource {
public:
    using BatchHandler = std::function<void(QList<SharedMediaRecord> batch)>;
    using ErrorHandler = std::function<void(std::exception_ptr error)>;

    // Ends the listening when destroyed.
    class Subscription {
    public:
        virtual ~Subscription() = default;
    };

    virtual ~ShareIntentSource() = default;

    // What the host holds (empty when nothing); fails when the delivery does not decode.
    virtual QCoro::Task<QList<SharedMediaRecord>> getInitialMedia() = 0;
    // One call per event; a delivery that does not decode goes to `onError`.
    [[nodiscard]] virtual std::unique_ptr<Subscription> listen(BatchHandler onBatch,
                                                               ErrorHandler onError) = 0;
    // Makes the host forget what it holds; not awaited.
    virtual void reset() = 0;
};

class ChannelRegistry;

// The source over the two share channels of the in-process messenger; web addresses opened with the
// application (on the opened-links channel) count as shared URLs, and its invite links go to `openInvite`.
class ChannelShareIntentSource final : public ShareIntentSource {
public:
    using InviteOpener = std::function<void(const QString& address)>;

    explicit ChannelShareIntentSource(ChannelRegistry& messenger, InviteOpener openInvite = {});

    QCoro::Task<QList<SharedMediaRecord>> getInitialMedia() override;
    std::unique_ptr<Subscription> listen(BatchHandler onBatch, ErrorHandler onError) override;
    void reset() override;

private:
    ChannelRegistry& m_messenger;
    InviteOpener m_openInvite;
};

} // namespace qm
