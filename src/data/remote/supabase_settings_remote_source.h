#pragma once

#include "data/remote/hosted/hosted_table_stream.h"
#include "domain/repositories/watch.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <memory>

namespace qm {

class Clock;
class HostedClient;

// The signed-in user's settings row as the hosted backend's realtime feed of the table "user_settings"
// delivers it.
class SupabaseSettingsRemoteSource {
public:
    struct Options {
        // After a lost realtime subscription the feed subscribes again after this wait, doubled after each
        // further loss up to `maxResubscribeWait`, and back to the first wait once a change arrives over a
        // joined channel.
        std::chrono::milliseconds firstResubscribeWait{std::chrono::seconds(1)};
        std::chrono::milliseconds maxResubscribeWait{std::chrono::seconds(60)};
        HostedTableStream::Options stream;
    };

    SupabaseSettingsRemoteSource(HostedClient& hosted, Clock& clock, Options options);
    SupabaseSettingsRemoteSource(HostedClient& hosted, Clock& clock);

    // Returns at once; the subscription starts on the next turn of the event loop. Every delivered list that
    // is not empty sets its first row (a copy). Without a session the watch fails with NetworkException
    // "Authenticated Supabase session is required." and completes; with a session of another user,
    // "Authenticated user does not match requested user context.". A lost subscription is logged (tag
    // "SettingsRemote") and made again with the back-off of Options while the same user stays signed in;
    // the watch completes when that user signs out or another signs in. Dropping the watch ends the
    // subscription.
    std::shared_ptr<Watch<QJsonObject>> subscribeToChanges(QString userId);

private:
    HostedClient& m_hosted;
    Clock& m_clock;
    Options m_options;
};

} // namespace qm
