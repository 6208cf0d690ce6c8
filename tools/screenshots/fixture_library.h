#pragma once

#include <QString>

#include <memory>

namespace qm {
class AppContainer;
}
namespace qmtest {
class FakeApiBackend;
}

namespace qmshots {

// The library every state is rendered over: a fake backend on loopback serving one signed-in account with a
// team, and the application started over it in the private home. The first sync writes the account's
// links, tags and categories into the local database through the application's own paths; tags reach their
// links through the tag repository, as the editor writes them.
class FixtureLibrary {
public:
    // What the library holds: the seeded account above, an account without a single link, or nobody
    // signed in (the guest's own library, empty on a new installation).
    enum class Content { seeded, emptyAccount, guest };

    explicit FixtureLibrary(Content content = Content::seeded);
    ~FixtureLibrary();
    FixtureLibrary(const FixtureLibrary&) = delete;
    FixtureLibrary& operator=(const FixtureLibrary&) = delete;

    // Starts the backend and the application and waits for the first sync; false with `error` set when any
    // step failed or took too long. `home` is the private home's folder.
    bool start(const QString& home, QString* error);
    // The number of links the local library holds once started.
    int linkCount() const;
    // The running application's container and the fake backend it talks to (after a successful start).
    qm::AppContainer& container() const;
    qmtest::FakeApiBackend& server() const;
    // A library of another content in its own folder of the home, started at its first use (null with
    // `error` set when it did not start). The process-wide shell stays this library's.
    FixtureLibrary* other(Content content, QString* error);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qmshots
