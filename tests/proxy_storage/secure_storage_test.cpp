/*
 * Checks the private JSON file, the keychain store that falls back to it, and the in-memory
 * double, plus the device service's use of the store. SecureStorageKeychain chooses its backend at
 * its first call, with a probe read where a service may exist. A scripted reply queued before that
 * call therefore goes to the probe; a test that aims at a later call first makes a harmless one.
 * The fixture's time moves only when a test advances the fake clock, and pending tasks go on only
 * while the event loop runs.
 */
#include "core/services/secure_storage_fallback_file.h"
#include "core/services/secure_storage_keychain.h"
#include "core/services/secure_storage_keychain_access.h"
#include "core/services/unified_device_service.h"
#include "core/storage/preference_store.h"
#include "fakes/in_memory_secure_storage.h"
#include "links/log_capture.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <vector>

using namespace qm;
using namespace std::chrono_literals;
using Status = KeychainReply::Status;

namespace {

QString tempPath(const QString& name) {
    return qmtest::tempRoot() + QLatin1Char('/') + name;
}

// Only the named exception type becomes text. Another type passes through to the test, and a run
// that does not throw gives "no failure", which none of the expected messages match.
template <typename Exception> QString failureText(const std::function<void()>& run) {
    try {
        run();
    } catch (const Exception& error) {
        return error.toString();
    }
    return QStringLiteral("no failure");
}

// Holds the coroutines that wait on it until it is opened.
class Gate {
public:
    // Waiting on an open gate goes straight on; on a closed one the coroutine's handle is stored.
    // The awaiter refers to the gate, so the gate must live until its waiters have been resumed.
    auto wait() {
        struct Awaiter {
            Gate& gate;
            bool await_ready() const noexcept { return gate.m_open; }
            void await_suspend(std::coroutine_handle<> handle) { gate.m_waiting.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
    void open() {
        m_open = true;
        // The swap empties the list, so a second open() cannot resume a handle twice. Each handle
        // is resumed later from the event loop and not inside open(), so the caller's next lines
        // run before a waiter goes on.
        for (std::coroutine_handle<> handle : std::exchange(m_waiting, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

// A keychain whose answers the test scripts: queued replies first, then a working keychain over a map.
class ScriptedKeychain final : public SecureStorageKeychainAccess {
public:
    QCoro::Task<KeychainReply> read(QString key) override {
        // Counted before the gate, so a read that is still hanging is included.
        ++reads;
        if (hang)
            co_await gate.wait();
        // Replies are looked at after the gate, so a read that was held back sees the queue and
        // the map as they are when it resumes.
        if (KeychainReply scripted; next(scripted))
            co_return scripted;
        // Asks the map for the key itself, so a stored empty value would not be taken for a
        // missing one.
        if (!values.contains(key))
            co_return KeychainReply{Status::notFound, {}, QStringLiteral("not found")};
        co_return KeychainReply{Status::ok, values.value(key), {}};
    }
    // Writes and deletes neither hang nor count; only read() does. They do use up scripted
    // replies.
    QCoro::Task<KeychainReply> write(QString key, QString value) override {
        if (KeychainReply scripted; next(scripted))
            co_return scripted;
        values.insert(key, value);
        co_return KeychainReply{};
    }
    QCoro::Task<KeychainReply> remove(QString key) override {
        if (KeychainReply scripted; next(scripted))
            co_return scripted;
        values.remove(key);
        // Removing a key that is not there succeeds too, which lets tests delete an unrelated key
        // just to settle the backend.
        co_return KeychainReply{};
    }
    bool mayHaveService() const override { return service; }

    // One queue for all three operations: whichever call comes next takes the front reply, so the
    // order in which the store calls the keychain decides who gets it.
    std::deque<KeychainReply> replies;
    QMap<QString, QString> values;
    bool service = true;
    bool hang = false;
    int reads = 0;
    Gate gate; // a read that hangs waits on it until it is opened

private:
    bool next(KeychainReply& reply) {
        if (replies.empty())
            return false;
        reply = replies.front();
        replies.pop_front();
        return true;
    }
};

// A failure that is neither "not found" nor "no service". Its text is expected again at the end of
// the exception messages.
const KeychainReply kBroken{Status::failed, {}, QStringLiteral("keyring daemon crashed")};

class SecureStorageKeychainTest : public ::testing::Test {
protected:
    // Built at first use, so a test can prepare the keychain beforehand. The options take their
    // own pointer to the keychain, so assigning a new one to the field later would not reach a
    // store that already exists.
    SecureStorageKeychain& store() {
        if (!m_store) {
            SecureStorageKeychainOptions options;
            options.keychain = keychain;
            options.fallback = [this] { return fallbackStore; };
            options.clock = &clock;
            m_store = std::make_unique<SecureStorageKeychain>(options);
        }
        return *m_store;
    }

    std::shared_ptr<ScriptedKeychain> keychain = std::make_shared<ScriptedKeychain>();
    std::shared_ptr<qmtest::InMemorySecureStorage> fallbackStore =
        std::make_shared<qmtest::InMemorySecureStorage>();
    qmtest::FakeClock clock;
    linkstest::LogCapture log;

private:
    // Declared last and so destroyed first, while the clock and the doubles it was given are still
    // there.
    std::unique_ptr<SecureStorageKeychain> m_store;
};

} // namespace

TEST(SecureStorageFallbackFile, RoundTripInAnOwnerOnlyFile) {
    const QString path = tempPath(QStringLiteral("private/secure_storage.json"));
    SecureStorageFallbackFile store(path);
    // Reading or deleting before the first write must not create the file, or an empty store would
    // leave a trace on disk.
    EXPECT_EQ(qmtest::runTask(store.read(SecureStorageKeys::deviceId)), std::nullopt);
    qmtest::runTask(store.remove(SecureStorageKeys::deviceId)); // a missing key is no error
    EXPECT_FALSE(QFile::exists(path));

    qmtest::runTask(store.write(SecureStorageKeys::deviceId, QStringLiteral("dev-1")));
    // The accent and the quotes check that a value survives the encoding and escaping of the JSON
    // file.
    qmtest::runTask(store.write(SecureStorageKeys::authAccessToken, QStringLiteral("tok\u00e9n \"quoted\"")));
    // QFile reports the owner's rights a second time as User for the account that runs the test.
    // Together the four flags mean read and write for the owner and nothing for group or others.
    EXPECT_EQ(QFile::permissions(path),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // Another instance over the same file sees the same values.
    SecureStorageFallbackFile other(path);
    EXPECT_EQ(qmtest::runTask(other.read(SecureStorageKeys::deviceId)), QStringLiteral("dev-1"));
    EXPECT_EQ(qmtest::runTask(other.read(SecureStorageKeys::authAccessToken)),
              QStringLiteral("tok\u00e9n \"quoted\""));

    qmtest::runTask(other.write(SecureStorageKeys::deviceId, QStringLiteral("dev-2")));
    qmtest::runTask(other.remove(SecureStorageKeys::authAccessToken));
    // The first instance sees what the second one wrote, so a store must not answer from values it
    // loaded earlier.
    EXPECT_EQ(qmtest::runTask(store.read(SecureStorageKeys::deviceId)), QStringLiteral("dev-2"));
    EXPECT_EQ(qmtest::runTask(store.read(SecureStorageKeys::authAccessToken)), std::nullopt);
    // Checked again because a rewrite must not loosen the rights.
    EXPECT_EQ(QFile::permissions(path),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST(SecureStorageFallbackFile, TightensAFileThatOthersCouldRead) {
    const QString path = tempPath(QStringLiteral("secure_storage.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"device_id":"dev-1"})");
    file.close();
    // Group and others may read the file now. The next write must take that right away and still
    // keep the key that was already there.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    SecureStorageFallbackFile store(path);
    qmtest::runTask(store.write(SecureStorageKeys::authUserId, QStringLiteral("user-1")));
    EXPECT_EQ(QFile::permissions(path),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(qmtest::runTask(store.read(SecureStorageKeys::deviceId)), QStringLiteral("dev-1"));
}

TEST(SecureStorageFallbackFile, ACorruptFileReadsAsEmptyAndIsLoggedWithoutItsContent) {
    const QString path = tempPath(QStringLiteral("secure_storage.json"));
    // One text breaks off in the middle of a string, the other is valid JSON but an array and not
    // an object. Both count as corrupt.
    for (const QByteArray& content :
         {QByteArray(R"({"device_id":"secret-dev)"), QByteArray(R"(["secret-dev"])")}) {
        SCOPED_TRACE(content.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        linkstest::LogCapture log;
        SecureStorageFallbackFile store(path);
        EXPECT_EQ(qmtest::runTask(store.read(SecureStorageKeys::deviceId)), std::nullopt);
        // An ASSERT, because the lines below index the first entry.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].isError);
        EXPECT_EQ(log.lines[0].message,
                  QStringLiteral("Secure storage file is corrupt; reading it as empty"));
        // The error text may tell what is wrong with the file but must not quote from it, since
        // the content is secret.
        EXPECT_FALSE(log.lines[0].errorText.contains(QStringLiteral("secret-dev")));

        // The store keeps working: the next write replaces the unreadable file.
        qmtest::runTask(store.write(SecureStorageKeys::deviceId, QStringLiteral("dev-3")));
        EXPECT_EQ(qmtest::runTask(store.read(SecureStorageKeys::deviceId)), QStringLiteral("dev-3"));
    }
}

TEST(SecureStorageFallbackFile, AWriteThatCannotReachTheDiskNamesTheKey) {
    // The file's place is taken by a folder, so the file can never be written.
    const QString path = tempPath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(path));
    SecureStorageFallbackFile store(path);
    const QString text = failureText<SecureStorageException>(
        [&] { qmtest::runTask(store.write(SecureStorageKeys::deviceId, QStringLiteral("dev-1"))); });
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("SecureStorageException: Failed to write key \"device_id\": ")))
        << text.toStdString();
    // The message names the key but never the value that could not be stored.
    EXPECT_FALSE(text.contains(QStringLiteral("dev-1")));
}

TEST(SecureStorageException, MessagesNameTheOperationAndTheKey) {
    EXPECT_EQ(
        SecureStorageException::readFailed(QStringLiteral("device_id"), QStringLiteral("boom")).toString(),
        QStringLiteral("SecureStorageException: Failed to read key \"device_id\": boom"));
    // The cause holds a %1 of its own. It must come out unchanged, which would go wrong if the
    // text were filled in by chained arg() calls that take it for a place marker.
    EXPECT_EQ(
        SecureStorageException::writeFailed(QStringLiteral("device_id"), QStringLiteral("%1 boom")).message(),
        QStringLiteral("Failed to write key \"device_id\": %1 boom"));
    EXPECT_EQ(SecureStorageException::deleteFailed(QStringLiteral("merge_ticket_id"), QStringLiteral("x"))
                  .message(),
              QStringLiteral("Failed to delete key \"merge_ticket_id\": x"));
    EXPECT_EQ(SecureStorageKeys::personalWorkspaceId(QStringLiteral("u1")),
              QStringLiteral("personal_workspace_id_u1"));
}

TEST_F(SecureStorageKeychainTest, UsesTheKeychainWhenItAnswers) {
    qmtest::runTask(store().write(SecureStorageKeys::deviceId, QStringLiteral("dev-1")));
    EXPECT_EQ(store().backend(), SecureStorageKeychain::Backend::keychain);
    EXPECT_EQ(keychain->values.value(SecureStorageKeys::deviceId), QStringLiteral("dev-1"));
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::deviceId)), QStringLiteral("dev-1"));
    // A missing key is a plain empty answer and no failure, as long as the keychain itself has
    // answered.
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::authUserId)), std::nullopt);
    qmtest::runTask(store().remove(SecureStorageKeys::deviceId));
    EXPECT_TRUE(keychain->values.isEmpty());
    // With a working keychain nothing may land in the fall-back store, not even for a moment that
    // a later delete would hide in the keychain alone.
    EXPECT_TRUE(fallbackStore->values().isEmpty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SecureStorageKeychainTest, FallsBackToTheFileWhereNoKeychainServiceAnswersAndSaysSoOnce) {
    struct Case {
        const char* name;
        std::function<void(ScriptedKeychain&)> setUp;
        // How many reads the keychain gets before the file takes over: 0 if mayHaveService()
        // already says no, 1 if the probe has to find out.
        int probeReads;
    };
    const Case cases[] = {
        {"no service on the bus", [](ScriptedKeychain& k) { k.service = false; }, 0},
        {"service reports none",
         [](ScriptedKeychain& k) {
             // The probe takes this reply. Were the keychain asked again, the empty queue would
             // let it work normally and the checks below would fail.
             k.replies.push_back({Status::noService, {}, QStringLiteral("no backend")});
         },
         1},
        {"service broken", [](ScriptedKeychain& k) { k.replies.push_back(kBroken); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keychain = std::make_shared<ScriptedKeychain>();
        fallbackStore = std::make_shared<qmtest::InMemorySecureStorage>();
        c.setUp(*keychain);
        log.lines.clear();
        SecureStorageKeychainOptions options;
        options.keychain = keychain;
        options.fallback = [this] { return fallbackStore; };
        options.clock = &clock;
        // A store of its own for each row, because the backend is settled once and store() would
        // carry the first row's choice into the next.
        SecureStorageKeychain local(options);

        qmtest::runTask(local.write(SecureStorageKeys::deviceId, QStringLiteral("dev-1")));
        EXPECT_EQ(qmtest::runTask(local.read(SecureStorageKeys::deviceId)), QStringLiteral("dev-1"));
        qmtest::runTask(local.remove(SecureStorageKeys::deviceId));
        EXPECT_EQ(local.backend(), SecureStorageKeychain::Backend::file);
        EXPECT_EQ(keychain->reads, c.probeReads);
        EXPECT_TRUE(keychain->values.isEmpty());
        // One call each for the write, the read and the delete, so choosing the backend does not
        // touch the fall-back store.
        EXPECT_EQ(fallbackStore->callCount(), 3);
        // The whole log is compared: three calls on the file give one notice, not three.
        EXPECT_EQ(
            log.summary(),
            QStringList{QStringLiteral(
                "SecureStorage|No keychain service answers; keeping secrets in a private file instead")});
    }
}

TEST_F(SecureStorageKeychainTest, AKeychainThatDoesNotAnswerWithinTheLimitGivesWayToTheFile) {
    keychain->hang = true;
    // Both tasks start at once and then wait. The read brings about the probe, and the write joins
    // the same wait without a probe of its own.
    auto first = store().read(SecureStorageKeys::deviceId);
    auto second = store().write(SecureStorageKeys::authUserId, QStringLiteral("user-1"));
    clock.advance(1999ms);
    // Gives a limit that ran out too early the chance to finish the tasks. The steps of 1999 ms
    // and 1 ms fix it at 2000 ms.
    QCoreApplication::processEvents();
    EXPECT_FALSE(first.isReady());
    EXPECT_FALSE(second.isReady());
    clock.advance(1ms);
    // The keychain may still hold the id: not knowing is a failure, never "absent".
    EXPECT_THROW(qmtest::runTask(std::move(first)), SecureStorageException);
    // A write does not need to know what the keychain holds, so it can go to the file where the
    // read had to fail.
    qmtest::runTask(std::move(second));
    EXPECT_EQ(store().backend(), SecureStorageKeychain::Backend::file);
    EXPECT_EQ(keychain->reads, 2); // both calls waited on the one probe; a second read waits for the keychain
    EXPECT_EQ(fallbackStore->values().value(SecureStorageKeys::authUserId), QStringLiteral("user-1"));
    // The file has this key, so the silent keychain does not matter. Only a key that the file
    // cannot answer for fails.
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::authUserId)), QStringLiteral("user-1"));
}

// Tokens written while the keychain was slow go to the file; once it answers they move into it and leave
// the file, and a delete made meanwhile reaches the keychain too.
TEST_F(SecureStorageKeychainTest, ValuesKeptWhileTheKeychainWasLateMoveIntoItWhenItAnswers) {
    keychain->values.insert(SecureStorageKeys::deviceId, QStringLiteral("dev-stored"));
    // This entry is deleted while the keychain is silent, whereas the device id above is left
    // alone. The two show that only what was changed meanwhile is carried over.
    keychain->values.insert(SecureStorageKeys::mergeTicketId, QStringLiteral("ticket-old"));
    keychain->hang = true;
    auto written = store().write(SecureStorageKeys::hostedAuthSession, QStringLiteral("session-json"));
    // The limit runs out during the first write, which therefore ends in the file.
    clock.advance(2000ms);
    qmtest::runTask(std::move(written));
    ASSERT_EQ(store().backend(), SecureStorageKeychain::Backend::file);
    qmtest::runTask(store().remove(SecureStorageKeys::mergeTicketId));
    EXPECT_THROW(qmtest::runTask(store().read(SecureStorageKeys::deviceId)), SecureStorageException);
    // The keychain still holds ticket-old, but the store remembers the delete and answers "absent"
    // where the untouched device id just failed.
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::mergeTicketId)), std::nullopt);

    keychain->hang = false;
    keychain->gate.open(); // the keychain answers at last
    // The move runs on the event loop without another call from the test, so the test waits for
    // its effects: first the empty file, then the delete in the keychain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fallbackStore->values().isEmpty(); }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !keychain->values.contains(SecureStorageKeys::mergeTicketId); }, 5000));
    EXPECT_EQ(store().backend(), SecureStorageKeychain::Backend::keychain);
    EXPECT_EQ(keychain->values.value(SecureStorageKeys::hostedAuthSession), QStringLiteral("session-json"));
    // The stored id was never overwritten, although it could not be read for a while.
    EXPECT_EQ(keychain->values.value(SecureStorageKeys::deviceId), QStringLiteral("dev-stored"));
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::deviceId)), QStringLiteral("dev-stored"));
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::hostedAuthSession)),
              QStringLiteral("session-json"));
}

// A keychain that fails to read must not cost the installation its id: the device service fails, writes
// nothing, and finds the stored id on the next call.
TEST_F(SecureStorageKeychainTest, AFailedReadNeverRegeneratesTheInstallationId) {
    keychain->values.insert(SecureStorageKeys::deviceId, QStringLiteral("dev-stored"));
    // Settles the backend, so that the broken replies below go to the read of the id and not to
    // the probe. A broken probe would send the store to the file.
    qmtest::runTask(store().remove(QStringLiteral("unrelated")));
    UnifiedDeviceService::Options options;
    options.current = std::make_shared<CurrentDeviceId>();
    options.openPreferences = [] { return std::shared_ptr<PreferenceStore>(); };
    // The fixture owns the store, so the shared pointer gets a deleter that does nothing; the
    // usual one would delete the store a second time.
    auto shared = std::shared_ptr<SecureStorageService>(&store(), [](SecureStorageService*) {});
    UnifiedDeviceService devices(QStringLiteral("http://127.0.0.1:1"), shared, nullptr, options);

    // Two replies, because a failed read is tried once more. With only one, the second try would
    // find dev-stored and nothing would fail.
    keychain->replies.push_back(kBroken);
    keychain->replies.push_back(kBroken);
    EXPECT_THROW(qmtest::runTask(devices.deviceIdForHeaders(true)), SecureStorageException);
    EXPECT_FALSE(devices.currentDeviceId());
    // A service that took the failure for "no id yet" would have made a new one and written it
    // over this value.
    EXPECT_EQ(keychain->values.value(SecureStorageKeys::deviceId), QStringLiteral("dev-stored"));
    EXPECT_TRUE(fallbackStore->values().isEmpty());

    // The queue is empty again, so the same service object now reaches the map and finds the id.
    EXPECT_EQ(qmtest::runTask(devices.deviceIdForHeaders(true)), QStringLiteral("dev-stored"));
}

TEST_F(SecureStorageKeychainTest, AFailedReadIsTriedOnceMoreThenFails) {
    keychain->values.insert(SecureStorageKeys::deviceId, QStringLiteral("dev-secret"));
    qmtest::runTask(store().remove(QStringLiteral("unrelated"))); // decides the backend first
    // The probe may have read already, so the checks count from here.
    const int probeReads = keychain->reads;

    // The first try takes the broken reply and the second gets the value from the map: two reads,
    // no exception and nothing in the log.
    keychain->replies.push_back(kBroken);
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::deviceId)), QStringLiteral("dev-secret"));
    EXPECT_EQ(keychain->reads, probeReads + 2);
    EXPECT_TRUE(log.lines.empty());

    keychain->replies.push_back(kBroken);
    keychain->replies.push_back(kBroken);
    EXPECT_EQ(
        failureText<SecureStorageException>(
            [&] { qmtest::runTask(store().read(SecureStorageKeys::deviceId)); }),
        QStringLiteral("SecureStorageException: Failed to read key \"device_id\": keyring daemon crashed"));
    // Two more reads for the second call, so there is one retry and no third try. A third would
    // have found the value in the map.
    EXPECT_EQ(keychain->reads, probeReads + 4);

    // Only that call: the next read reaches the keychain again.
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::deviceId)), QStringLiteral("dev-secret"));
    // How many lines are logged is left open; what counts is that none of them contains the value.
    for (const auto& line : log.lines)
        EXPECT_FALSE((line.message + line.errorText).contains(QStringLiteral("dev-secret")));
}

TEST_F(SecureStorageKeychainTest, WriteAndDeleteFailuresThrowWithTheKey) {
    qmtest::runTask(store().remove(QStringLiteral("unrelated")));
    // One broken reply is enough, because a write is not tried again. A second try would find the
    // queue empty, succeed in the map and give "no failure".
    keychain->replies.push_back(kBroken);
    EXPECT_EQ(
        failureText<SecureStorageException>(
            [&] { qmtest::runTask(store().write(SecureStorageKeys::deviceId, QStringLiteral("dev-1"))); }),
        QStringLiteral("SecureStorageException: Failed to write key \"device_id\": keyring daemon crashed"));
    // A delete is not repeated either, so here too a single reply must reach the caller as an
    // exception.
    keychain->replies.push_back(kBroken);
    EXPECT_EQ(
        failureText<SecureStorageException>(
            [&] { qmtest::runTask(store().remove(SecureStorageKeys::mergeTicketId)); }),
        QStringLiteral(
            "SecureStorageException: Failed to delete key \"merge_ticket_id\": keyring daemon crashed"));
}

TEST_F(SecureStorageKeychainTest, ValuesKeptInTheFileEarlierStayReadableUntilDeleted) {
    // Written during an earlier session in which no keychain answered.
    qmtest::runTask(fallbackStore->write(SecureStorageKeys::deviceId, QStringLiteral("dev-old")));
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::deviceId)), QStringLiteral("dev-old"));
    // An old value in the file does not make the file the backend; the choice depends only on
    // whether the keychain answers.
    EXPECT_EQ(store().backend(), SecureStorageKeychain::Backend::keychain);

    // The keychain's own value wins.
    keychain->values.insert(SecureStorageKeys::deviceId, QStringLiteral("dev-new"));
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::deviceId)), QStringLiteral("dev-new"));

    // A delete clears both, so the old value cannot come back.
    qmtest::runTask(store().remove(SecureStorageKeys::deviceId));
    // If the delete had cleared only the keychain, dev-old could come back from the file here.
    EXPECT_EQ(qmtest::runTask(store().read(SecureStorageKeys::deviceId)), std::nullopt);
    EXPECT_TRUE(fallbackStore->values().isEmpty());
}

TEST(SecureStorageKeychainPlatform, AHeadlessSessionUsesThePrivateFileWithoutWaiting) {
    auto platform = SecureStorageKeychainAccess::platform(QStringLiteral("QuillmereTests"));
    // Asked before a store exists, so a machine with a keychain service is left alone.
    if (platform->mayHaveService())
        GTEST_SKIP() << "a keychain service runs here; the test never touches a real keychain";
    linkstest::LogCapture log;
    QElapsedTimer elapsed;
    elapsed.start();
    // Neither a fall-back nor a clock is set, so the store uses its defaults. This is what the
    // path and the elapsed time below check.
    SecureStorageKeychainOptions options;
    options.keychain = platform;
    SecureStorageKeychain store(options);
    qmtest::runTask(store.write(SecureStorageKeys::deviceId, QStringLiteral("dev-1")));
    // Real time here, and below the 2000 ms that the store gives a silent keychain: it must have
    // gone to the file without waiting for that limit.
    EXPECT_LT(elapsed.elapsed(), 1500);
    EXPECT_EQ(store.backend(), SecureStorageKeychain::Backend::file);
    EXPECT_EQ(qmtest::runTask(store.read(SecureStorageKeys::deviceId)), QStringLiteral("dev-1"));
    const QString path = SecureStorageFallbackFile::defaultPath();
    // The default path has to follow the test's temporary root, or this test would write to the
    // user's own file.
    EXPECT_TRUE(path.startsWith(qmtest::tempRoot()));
    EXPECT_EQ(QFile::permissions(path),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST(InMemorySecureStorage, RoundTripAndArmedFailures) {
    qmtest::InMemorySecureStorage store;
    EXPECT_EQ(qmtest::runTask(store.read(SecureStorageKeys::pendingInviteToken)), std::nullopt);
    qmtest::runTask(store.write(SecureStorageKeys::pendingInviteToken, QStringLiteral("tok")));
    EXPECT_EQ(qmtest::runTask(store.read(SecureStorageKeys::pendingInviteToken)), QStringLiteral("tok"));
    qmtest::runTask(store.remove(SecureStorageKeys::pendingInviteToken));
    // The second delete finds no such key and must still succeed, as with the real stores.
    qmtest::runTask(store.remove(SecureStorageKeys::pendingInviteToken));
    EXPECT_TRUE(store.values().isEmpty());

    // Arms one failure for the next write only. That write throws and stores nothing, and the one
    // after it works again.
    store.failures().failNext(QStringLiteral("write"),
                              std::make_exception_ptr(SecureStorageException::writeFailed(
                                  SecureStorageKeys::deviceId, QStringLiteral("locked"))));
    EXPECT_EQ(failureText<SecureStorageException>([&] {
                  qmtest::runTask(store.write(SecureStorageKeys::deviceId, QStringLiteral("dev-1")));
              }),
              QStringLiteral("SecureStorageException: Failed to write key \"device_id\": locked"));
    EXPECT_TRUE(store.values().isEmpty());
    qmtest::runTask(store.write(SecureStorageKeys::deviceId, QStringLiteral("dev-1")));
    EXPECT_EQ(store.values().value(SecureStorageKeys::deviceId), QStringLiteral("dev-1"));
}

// Values an earlier run without a keychain left in the private file move into the keychain at the first call
// that finds it answering: the file's newer value replaces an older keychain value and the file keeps no
// secret. A value the keychain refuses stays in the file and is still read from there.
TEST(SecureStorageKeychainSweep, TheFilesValuesMoveIntoTheKeychainAtTheFirstContact) {
    linkstest::LogCapture log;
    qmtest::FakeClock clock;
    const QString path = qmtest::tempRoot() + QStringLiteral("/sweep/secure_storage.json");
    auto file = std::make_shared<SecureStorageFallbackFile>(path);
    // a-token exists in both places with different values, b-device only in the file. The first
    // shows which side wins, the second that a key nobody asked for moves as well.
    qmtest::runTask(file->write(QStringLiteral("a-token"), QStringLiteral("token-newer")));
    qmtest::runTask(file->write(QStringLiteral("b-device"), QStringLiteral("device-1")));
    auto keychain = std::make_shared<ScriptedKeychain>();
    keychain->values.insert(QStringLiteral("a-token"), QStringLiteral("token-older"));
    SecureStorageKeychainOptions options;
    options.keychain = keychain;
    options.fallback = [file] { return file; };
    options.clock = &clock;
    {
        // The inner block stands for one run of the program. The file and the keychain outlive it
        // and carry their content into the next run.
        SecureStorageKeychain store(options);
        // This one read is the first contact and sets off the move of every key in the file before
        // it answers.
        EXPECT_EQ(qmtest::runTask(store.read(QStringLiteral("a-token"))), QStringLiteral("token-newer"));
        EXPECT_EQ(store.backend(), SecureStorageKeychain::Backend::keychain);
        EXPECT_EQ(keychain->values.value(QStringLiteral("a-token")), QStringLiteral("token-newer"));
        EXPECT_EQ(keychain->values.value(QStringLiteral("b-device")), QStringLiteral("device-1"));
        EXPECT_TRUE(qmtest::runTask(file->keys()).isEmpty()) << "no secret stays in the file";
    }
    // The next run: the keychain refuses the move; both values stay and the file's is still read.
    qmtest::runTask(file->write(QStringLiteral("c-session"), QStringLiteral("session-1")));
    // The first contact uses up both replies. "Not found" still proves that a keychain answers, so
    // it becomes the backend; the broken reply then refuses the write that would move c-session.
    // After that the map answers, and since it has no c-session the value comes from the file.
    keychain->replies = {KeychainReply{Status::notFound, {}, QStringLiteral("not found")}, kBroken};
    // A new store is needed, because the move belongs to a store's first contact and the earlier
    // one has had it.
    SecureStorageKeychain store(options);
    EXPECT_EQ(qmtest::runTask(store.read(QStringLiteral("c-session"))), QStringLiteral("session-1"));
    // The refused value must stay in the file, which now holds its only copy.
    EXPECT_EQ(qmtest::runTask(file->keys()), QStringList{QStringLiteral("c-session")});
}
