#pragma once

// The application's container over the fake backends on loopback, for tests that drive the signed-in side
// end to end: a real database file and documents folder under the test's temporary root, the in-memory
// keychain, a fake clock, connectivity always online, the fake application API and, for the real account,
// the fake hosted backend sharing the API's users and tokens. Link the test with qm_fake_backend and
// qm_test_fakes.

#include "app/app_container.h"
#include "core/channels/channel_registry.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_hosted_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "fakes/watched_auth_repository.h"
#include "support/fake_clock.h"

#include <functional>
#include <memory>

namespace qm {
class HostedClient;
class SettingsPreferenceStore;
} // namespace qm

namespace qmtest {

class ContainerFixture {
public:
    // Starts the fake API; listening() says whether it got a port.
    ContainerFixture();
    ~ContainerFixture();
    ContainerFixture(const ContainerFixture&) = delete;
    ContainerFixture& operator=(const ContainerFixture&) = delete;

    bool listening() const { return m_listening; }
    QString databasePath() const;
    // The documents folder (its "media" and "documents" folders hold the stored files).
    QString documentsDir() const;

    // The account is a watched fake that the test signs in and out; the API accepts `token` for every call.
    void useWatchedAccount(const QString& token);
    // A user of the fake API whose watched account this is, the device and the personal workspace already
    // known to the secure storage (as after an earlier sign-in); returns that workspace's id. Signing in is
    // left to the test.
    QString useWatchedUser(const QString& userId);
    // The account is the application's own over a hosted client of the fake hosted backend (started, no
    // automatic refresh); the API accepts the tokens it issues. False when the hosted backend got no port.
    bool useHostedAccount();
    // A user known to both fakes; returns its id.
    QString addHostedUser(const QString& email, const QString& displayName);
    // Signs the user in on the hosted client through the identity-token grant (its last sign-in is now).
    bool signInHosted(const QString& userId);

    // The container over the overrides as they are now (built once; dispose() ends it).
    qm::AppContainer& container();
    // Disposes the container (closing the database) and destroys it.
    void dispose();

    // Turns the event loop, moving the clock on while something waits on it, until `done`.
    bool until(const std::function<bool()>& done, int timeoutMs = 20000);

    FakeClock clock;
    FakeApiBackend api;
    std::unique_ptr<FakeHostedBackend> hosted;
    std::unique_ptr<qm::HostedClient> hostedClient;
    std::shared_ptr<WatchedAuthRepository> watchedAccount;
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<qm::SettingsPreferenceStore> preferences;
    qm::ChannelRegistry messenger;
    qm::AppContainer::Overrides overrides;

private:
    bool m_listening = false;
    std::unique_ptr<qm::AppContainer> m_container;
};

} // namespace qmtest
