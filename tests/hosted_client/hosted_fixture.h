/*
 * Gives tests a hosted client that talks to a local fake server instead of a real one. SetUp()
 * starts the server and adds a user, and makeClient() then builds clients on the fixture's clock
 * and storage. URLs the client wants opened and its authentication changes collect in lists that
 * tests inspect.
 */
#pragma once

#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_http.h"
#include "fakes/backend/fake_hosted_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "support/fake_clock.h"
#include "support/wait_for.h"

#include <QJsonDocument>
#include <QList>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qmtest {

inline const QString kCallback = QStringLiteral("app.quillmere.dev://login-callback");

// A hosted client over the fake hosted backend on loopback, a fake clock shared by both and an in-memory
// secure store; every authentication change is recorded.
class HostedClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without a server.
        ASSERT_TRUE(backend.listen());
        backend.setNow(clock.now());
        userId = backend.addUser(QStringLiteral("reader@example.com"));
    }

    // An empty url means the fake backend's own address. Clients made in one test share storage,
    // opened and events, and their callbacks hold this fixture, so none may outlive it.
    std::unique_ptr<qm::HostedClient> makeClient(bool autoRefresh = false, QString url = {}) {
        qm::HostedClient::Config config{url.isEmpty() ? backend.url().toString() : url,
                                        FakeHostedBackend::kAnonKey, kCallback, autoRefresh};
        auto client = std::make_unique<qm::HostedClient>(
            config, storage, clock, std::make_unique<qm::HostedHttp>(config.anonKey, clock));
        // Reports success without starting a browser; the address is only recorded.
        client->auth().setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        QObject::connect(&client->auth(), &qm::HostedAuthClient::authStateChanged,
                         [this](const qm::AuthState& state) { events.append(state); });
        return client;
    }

    // Stores a session of the fake for `userId`, as the client would have written it.
    QJsonObject storeSession() {
        const QJsonObject session = backend.issueSession(userId);
        storage.setValues({{qm::HostedAuthClient::kSessionKey,
                            QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact))}});
        return session;
    }

    std::optional<QJsonObject> storedSession() const {
        const auto it = storage.values().constFind(qm::HostedAuthClient::kSessionKey);
        // No entry gives nullopt, whereas an entry that is not a JSON object gives an empty
        // object.
        if (it == storage.values().cend())
            return std::nullopt;
        return QJsonDocument::fromJson(it->toUtf8()).object();
    }

    QList<qm::AuthChangeEvent> eventKinds() const {
        QList<qm::AuthChangeEvent> kinds;
        for (const qm::AuthState& state : events)
            kinds.append(state.event);
        return kinds;
    }

    // Moves both clocks (the client's and the server's) forward.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        backend.setNow(clock.now());
    }

    // A timeout fails the test but returns only from this function, so the caller's next lines
    // still run.
    static void waitUntil(const std::function<bool()>& condition) {
        ASSERT_TRUE(qmtest::waitFor(condition, 5000));
    }

    FakeClock clock;
    FakeHostedBackend backend;
    InMemorySecureStorage storage;
    QString userId;
    QList<QUrl> opened;
    QList<qm::AuthState> events;
};

} // namespace qmtest
