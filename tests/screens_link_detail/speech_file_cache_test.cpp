// The cloud speech files: one download per key however many readers ask, atomic through ".part", cancellable,
// https only, capped, and the folder kept under its size limit.
#include "loopback_http.h"

#include "core/errors/http_client_exception.h"
#include "domain/entities/link_entity.h"
#include "presentation/helpers/speech_file_cache.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace qmtest {
namespace {

using qm::SpeechFileCache;
using qm::SpeechKey;

// The size is chosen against the other numbers in these tests: well above the 10 and 20 byte files
// that count as too small, above the 1000 byte cap of one failure case, and enough to push 9000
// stored bytes past a limit of 10000.
const QByteArray kAudio = QByteArray(4000, 'a');

// Each test creates its cache as a local built from options(), so the cache goes before the folder
// name, server and counter its callbacks reach through `this`. A cache that outlived the fixture
// would call into destroyed members.
class SpeechFileCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tempRoot() + QStringLiteral("/support");
        // The last field is false for an answer that completes; the "/stall.mp3" answers set it to
        // true to keep a download hanging. An address with no entry here, such as "/gone.mp3",
        // serves as the 404 case.
        server.answers.insert(QStringLiteral("/audio.mp3"), {200, kAudio, false});
    }

    SpeechFileCache::Options options() {
        SpeechFileCache::Options o;
        // The folder is read from the fixture at each call rather than copied into the options.
        o.supportDir = [this] { return root; };
        // The test server speaks plain http on loopback; every other rule stays.
        o.addressAllowed = [](const QUrl& url) { return url.host() == QStringLiteral("127.0.0.1"); };
        // Short, so that the stalled download fails quickly. Tests that cancel a stalled download
        // raise it to 30 seconds, otherwise the timeout could end the download before the cancel
        // does.
        o.receiveTimeout = std::chrono::milliseconds(400);
        return o;
    }

    // A signed-address request that counts its calls and answers with `address`.
    std::function<QCoro::Task<QString>()> signedUrl(QString address) {
        // A lambda coroutine reads its captures from the function object, not from its own frame,
        // so the returned function has to stay alive until the task it started has ended.
        return [this, address]() -> QCoro::Task<QString> {
            ++signedUrlRequests;
            co_return address;
        };
    }

    // Searches every subfolder, and gives an empty list when the folder does not exist yet.
    // Besides checking the clean-up, the cancel tests poll it to learn that a download has begun
    // writing.
    QStringList leftovers() const {
        QStringList parts;
        QDirIterator it(root, {QStringLiteral("*.part")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            parts << it.next();
        return parts;
    }

    // Two calls with the same fingerprint give equal keys, which is how separate fetches in a test
    // meet on one download.
    static SpeechKey key(const QString& fingerprint = QStringLiteral("fp1")) {
        return {QStringLiteral("link-1"), QStringLiteral("de"), QStringLiteral("original"), fingerprint};
    }

    // An exception_ptr can only be examined by rethrowing it. Another exception type, or an HTTP
    // failure of another kind such as a timeout, gives false, so an ordinary failure cannot pass
    // for a cancel.
    static bool isCancel(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const qm::HttpClientException& failure) {
            return failure.kind() == qm::HttpClientException::Kind::cancel;
        } catch (...) {
            return false;
        }
    }

    QString root;
    LoopbackHttp server;
    int signedUrlRequests = 0;
};

TEST_F(SpeechFileCacheTest, TwoReadersOfOneKeyShareOneRequestAndOneDownload) {
    SpeechFileCache cache(options());
    QString first;
    QString second;
    // The lambda is kept in a named variable because the coroutine goes on using its captures
    // after each suspension; calling a temporary lambda would leave them dangling. The other tests
    // follow the same pattern.
    auto aBody = [&]() -> QCoro::Task<void> {
        first = co_await cache.fetch({}, key(), signedUrl(server.url(QStringLiteral("/audio.mp3"))));
    };
    // A QCoro task starts running when it is called, up to its first suspension, so the key is
    // already in flight on the next line, before anything waits for the task.
    auto a = aBody();
    EXPECT_TRUE(cache.isInFlight(key()));
    auto bBody = [&]() -> QCoro::Task<void> {
        // The second reader offers a different address on purpose: if its own function were used,
        // the counter would reach 2 or "/other.mp3" would appear among the server's requests.
        second = co_await cache.fetch({}, key(), signedUrl(server.url(QStringLiteral("/other.mp3"))));
    };
    auto b = bBody();
    runTask(std::move(a));
    runTask(std::move(b));
    EXPECT_EQ(signedUrlRequests, 1);
    EXPECT_EQ(server.requests, QStringList{QStringLiteral("/audio.mp3")});
    EXPECT_EQ(first, second);
    EXPECT_EQ(QFileInfo(first).size(), kAudio.size());
    EXPECT_FALSE(cache.isInFlight(key()));
    EXPECT_EQ(cache.readyFile(key()), first);

    // Ready: played from disk without asking anybody.
    EXPECT_EQ(runTask(cache.fetch({}, key(), signedUrl(QStringLiteral("unused")))), first);
    EXPECT_EQ(signedUrlRequests, 1);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(SpeechFileCacheTest, ATinyFileIsNotReadyAndIsFetchedAgain) {
    SpeechFileCache cache(options());
    const QString path = cache.filePath(key());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 20 bytes: the file exists under the right name but is too short to count as ready. The size
    // check at the end proves that the fetch replaced it.
    file.write(QByteArray(20, 'x'));
    file.close();
    EXPECT_FALSE(cache.readyFile(key()));
    EXPECT_EQ(runTask(cache.fetch({}, key(), signedUrl(server.url(QStringLiteral("/audio.mp3"))))),
              QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(QFileInfo(path).size(), kAudio.size());
}

TEST_F(SpeechFileCacheTest, FileNamesKeepUnsafeCharactersOutAndKeysApart) {
    SpeechFileCache cache(options());
    const SpeechKey odd{QStringLiteral("../a/b.c"), QStringLiteral("//"), QStringLiteral("original"),
                        QStringLiteral("f")};
    const QString path = cache.filePath(odd);
    // The link id "../a/b.c" loses its dots and slashes and becomes the folder "abc", so an id
    // cannot lead out of the cache folder.
    EXPECT_TRUE(path.startsWith(root + QStringLiteral("/cloud-tts/abc/")));
    EXPECT_FALSE(path.contains(QStringLiteral("..")));
    // Values that would join to the same text still get their own files.
    const SpeechKey left{QStringLiteral("a"), QStringLiteral("b|c"), QStringLiteral("d"), QStringLiteral("e")};
    // Joined with a plain "|", this key and the one before it would both read "a|b|c|d|e".
    const SpeechKey right{QStringLiteral("a|b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")};
    EXPECT_NE(left.digest(), right.digest());
    // The two languages differ only by a dot, a character that the folder name above loses, so
    // cleaned text alone could not keep these files apart.
    const SpeechKey stripped{QStringLiteral("a"), QStringLiteral("de."), QStringLiteral("d"), QStringLiteral("e")};
    const SpeechKey plain{QStringLiteral("a"), QStringLiteral("de"), QStringLiteral("d"), QStringLiteral("e")};
    EXPECT_NE(cache.filePath(stripped), cache.filePath(plain));
}

TEST_F(SpeechFileCacheTest, TheFingerprintIsTheBodyHashElseFollowsTheText) {
    qm::LinkEntity::Fields fields;
    fields.id = QStringLiteral("l");
    // The spaces around the hash are trimmed, and the text "x" passed with it has no effect while
    // a hash is present.
    fields.bodyHash = QStringLiteral("  body-7 ");
    EXPECT_EQ(SpeechFileCache::fingerprint(qm::LinkEntity(fields), QStringLiteral("x")), QStringLiteral("body-7"));
    fields.bodyHash = std::nullopt;
    const qm::LinkEntity noHash(fields);
    EXPECT_EQ(SpeechFileCache::fingerprint(noHash, QString()), QStringLiteral("811c9dc5"));
    // Without a body hash, a changed text has to change the fingerprint, and with it the key;
    // otherwise the audio of the old text would be played for the new one.
    EXPECT_NE(SpeechFileCache::fingerprint(noHash, QStringLiteral("one text")),
              SpeechFileCache::fingerprint(noHash, QStringLiteral("another text")));
}

TEST_F(SpeechFileCacheTest, FailuresLeaveNoFileAndFreeTheKey) {
    struct Case {
        const char* name;
        QString address;
        // Changes the options for one case; an empty function leaves them as options() made them.
        std::function<void(SpeechFileCache::Options&)> tune;
    };
    server.answers.insert(QStringLiteral("/stall.mp3"), {200, kAudio, true});
    // Answered with status 200, so success alone is not enough: a body of 10 bytes must still be
    // refused.
    server.answers.insert(QStringLiteral("/tiny.mp3"), {200, QByteArray(10, 'a'), false});
    const QList<Case> cases{
        {"404", server.url(QStringLiteral("/gone.mp3")), {}},
        {"stalled", server.url(QStringLiteral("/stall.mp3")), {}},
        {"tiny answer", server.url(QStringLiteral("/tiny.mp3")), {}},
        {"over the cap", server.url(QStringLiteral("/audio.mp3")),
         [](SpeechFileCache::Options& o) { o.maxFileBytes = 1000; }},
        {"plain http by default", server.url(QStringLiteral("/audio.mp3")),
         [](SpeechFileCache::Options& o) { o.addressAllowed = {}; }},
        {"empty address", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeechFileCache::Options o = options();
        if (c.tune)
            c.tune(o);
        // Every case has a new cache but the same folder and key, so a file left by one case would
        // also show up in the checks of the next.
        SpeechFileCache cache(o);
        // The server's list grows across the cases, so the refused addresses are checked against
        // the count before the fetch, not against zero.
        const int before = server.requests.size();
        EXPECT_ANY_THROW(runTask(cache.fetch({}, key(), signedUrl(c.address))));
        EXPECT_FALSE(cache.readyFile(key()));
        EXPECT_FALSE(QFileInfo::exists(cache.filePath(key())));
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_FALSE(cache.isInFlight(key()));
        if (QByteArray(c.name) == "plain http by default" || QByteArray(c.name) == "empty address") {
            EXPECT_EQ(server.requests.size(), before) << "nothing is fetched from a refused address";
        }
    }
}

TEST_F(SpeechFileCacheTest, CancellingAtEachStepEndsQuietlyAndANewFetchStartsAfresh) {
    server.answers.insert(QStringLiteral("/stall.mp3"), {200, kAudio, true});
    SpeechFileCache::Options o = options();
    o.receiveTimeout = std::chrono::milliseconds(30'000);
    // One cache serves all the steps, so a key still marked as in flight or cancelled after one
    // step would spoil the next.
    SpeechFileCache cache(o);

    // While the signed address is being asked for.
    {
        qm::CancelToken token;
        bool release = false;
        std::exception_ptr error;
        auto taskBody = [&]() -> QCoro::Task<void> {
            try {
                co_await cache.fetch(token, key(), [&]() -> QCoro::Task<QString> {
                    while (!release)
                        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                    co_return server.url(QStringLiteral("/audio.mp3"));
                });
            } catch (...) {
                error = std::current_exception();
            }
        };
        auto task = taskBody();
        // The address function watches only `release`, not the cancel. Cancelling before the
        // release means no address can arrive ahead of the cancel, so the server must see no
        // request.
        cache.cancel(key());
        release = true;
        runTask(std::move(task));
        EXPECT_TRUE(isCancel(error));
        EXPECT_TRUE(server.requests.isEmpty());
    }
    // During the download: the ".part" file goes and both tables forget the key.
    {
        std::exception_ptr error;
        auto taskBody = [&]() -> QCoro::Task<void> {
            try {
                co_await cache.fetch({}, key(), signedUrl(server.url(QStringLiteral("/stall.mp3"))));
            } catch (...) {
                error = std::current_exception();
            }
        };
        auto task = taskBody();
        // Waiting for the ".part" file makes sure that the cancel hits a download already writing
        // to disk, not an earlier step.
        ASSERT_TRUE(waitFor([&] { return !leftovers().isEmpty(); }));
        cache.cancel(key());
        runTask(std::move(task));
        EXPECT_TRUE(isCancel(error));
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_FALSE(cache.isInFlight(key()));
    }
    // Then a new fetch of the key downloads again.
    EXPECT_FALSE(runTask(cache.fetch({}, key(), signedUrl(server.url(QStringLiteral("/audio.mp3"))))).isEmpty());
    EXPECT_TRUE(cache.readyFile(key()));
}

// The account's files are purged while a reading's audio is still downloading: the purge cancels the download
// and waits for it, so nothing lands in the emptied folder afterwards.
TEST_F(SpeechFileCacheTest, APurgeCancelsTheDownloadsInFlightAndWaitsForThem) {
    server.answers.insert(QStringLiteral("/stall.mp3"), {200, kAudio, true});
    SpeechFileCache::Options o = options();
    o.receiveTimeout = std::chrono::milliseconds(30'000);
    SpeechFileCache cache(o);
    std::exception_ptr error;
    bool ended = false;
    auto readingBody = [&]() -> QCoro::Task<void> {
        try {
            co_await cache.fetch({}, key(), signedUrl(server.url(QStringLiteral("/stall.mp3"))));
        } catch (...) {
            error = std::current_exception();
        }
        // Set after the catch, so it marks the end of the reading whether the fetch returned or
        // threw.
        ended = true;
    };
    auto reading = readingBody();
    ASSERT_TRUE(waitFor([&] { return !leftovers().isEmpty(); }));

    bool purged = false;
    auto purgeBody = [&]() -> QCoro::Task<void> {
        co_await cache.cancelAllAndWait();
        // The download has ended by now: nothing of it is left to write.
        EXPECT_TRUE(ended);
        EXPECT_TRUE(leftovers().isEmpty());
        purged = true;
    };
    auto purge = purgeBody();
    ASSERT_TRUE(waitFor([&] { return purged; }));
    EXPECT_TRUE(isCancel(error));
    EXPECT_FALSE(cache.isInFlight(key()));
    EXPECT_FALSE(cache.readyFile(key()));
    // With nothing in flight the wait ends at once.
    runTask(cache.cancelAllAndWait());
    runTask(std::move(reading));
}

TEST_F(SpeechFileCacheTest, ASharedDownloadGoesOnUntilItsLastCallerLeaves) {
    SpeechFileCache cache(options());
    bool release = false;
    auto held = [&](qm::CancelToken) -> QCoro::Task<QString> {
        ++signedUrlRequests;
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return server.url(QStringLiteral("/audio.mp3"));
    };
    struct Caller {
        qm::CancelToken token;
        QString path;
        std::exception_ptr error;
    };
    auto wait = [&](Caller& caller) -> QCoro::Task<void> {
        try {
            // The explicit type chooses the form of fetch whose address function receives a cancel
            // token; the other tests pass functions without one.
            caller.path = co_await cache.fetch(caller.token, key(), std::function<QCoro::Task<QString>(qm::CancelToken)>(held));
        } catch (...) {
            caller.error = std::current_exception();
        }
    };
    // One of two leaves: the other still gets the file.
    {
        Caller a, b;
        auto first = wait(a);
        auto second = wait(b);
        // The caller that leaves is the one that started the download, so the shared work must not
        // hang on the first caller's token.
        a.token.cancel();
        release = true;
        runTask(std::move(second));
        runTask(std::move(first));
        EXPECT_FALSE(b.error);
        EXPECT_TRUE(cache.readyFile(key()));
        EXPECT_EQ(b.path, *cache.readyFile(key()));
        EXPECT_EQ(signedUrlRequests, 1);
    }
    // Both leave: the download ends, with nothing left behind.
    {
        release = false;
        // With the finished file still there, the next fetch would be answered from disk and there
        // would be no download to cancel.
        QFile::remove(*cache.readyFile(key()));
        Caller a, b;
        auto first = wait(a);
        auto second = wait(b);
        a.token.cancel();
        b.token.cancel();
        release = true;
        runTask(std::move(first));
        runTask(std::move(second));
        EXPECT_TRUE(isCancel(a.error));
        EXPECT_TRUE(isCancel(b.error));
        // The single request is the one from the first round.
        EXPECT_EQ(server.requests.size(), 1) << "nothing more was downloaded";
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_FALSE(cache.isInFlight(key()));
    }
}

TEST_F(SpeechFileCacheTest, PartialFilesACrashLeftAreRemovedByTheNextDownload) {
    SpeechFileCache cache(options());
    const QString folder = root + QStringLiteral("/cloud-tts/earlier-link");
    QDir().mkpath(folder);
    // The stray file belongs to another link than the one fetched below, so the sweep has to cover
    // the whole cache folder and not just the folder of the key.
    const QString stray = folder + QStringLiteral("/abc123.mp3.part");
    QFile file(stray);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'p'));
    file.close();
    const QString kept = folder + QStringLiteral("/abc123.mp3");
    QFile ready(kept);
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.write(QByteArray(5000, 'r'));
    ready.close();
    EXPECT_FALSE(runTask(cache.fetch({}, key(), signedUrl(server.url(QStringLiteral("/audio.mp3"))))).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_TRUE(QFileInfo::exists(kept)) << "finished files stay";
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(SpeechFileCacheTest, TheFolderIsKeptUnderItsLimitByDroppingTheOldestFiles) {
    SpeechFileCache::Options o = options();
    o.maxCacheBytes = 10'000;
    SpeechFileCache cache(o);
    const QString folder = root + QStringLiteral("/cloud-tts/old");
    QDir().mkpath(folder);
    QStringList old;
    for (int i = 0; i < 3; ++i) {
        const QString path = folder + QStringLiteral("/%1.mp3").arg(i);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'o'));
        file.setFileTime(QDateTime::currentDateTime().addDays(-10 + i), QFileDevice::FileModificationTime);
        file.close();
        old << path;
    }
    const QString fresh = runTask(cache.fetch({}, key(), signedUrl(server.url(QStringLiteral("/audio.mp3")))));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    // 9000 + 4000 is over 10000: the oldest goes first, and enough of them to fit.
    EXPECT_FALSE(QFileInfo::exists(old.at(0)));
    // Dropping one old file leaves 3000 + 3000 + 4000 = 10000, exactly the limit, and dropping two
    // leaves 7000. The middle file is not checked, so either result passes.
    EXPECT_TRUE(QFileInfo::exists(old.at(2)));
}

TEST(SpeechFileCacheDisk, AFullDiskWhileWritingLeavesNoPartFile) {
    LoopbackHttp server;
    // Four times the 50000 byte limit set below, so writing fails partway through the file.
    server.answers.insert(QStringLiteral("/audio.mp3"), {200, QByteArray(200'000, 'a'), false});
    SpeechFileCache::Options o;
    const QString root = tempRoot() + QStringLiteral("/support");
    o.supportDir = [root] { return root; };
    o.addressAllowed = [](const QUrl& url) { return url.host() == QStringLiteral("127.0.0.1"); };
    SpeechFileCache cache(o);
    // The file-size limit stands in for a full disk: writes beyond it fail instead of raising a signal.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process, so it has to be ignored before the limit is
    // lowered.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, which lets the process raise the soft
    // one again afterwards.
    small.rlim_cur = 50'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SpeechKey k{QStringLiteral("l"), QStringLiteral("en"), QStringLiteral("original"), QStringLiteral("f")};
    std::exception_ptr error;
    auto realBody = [&]() -> QCoro::Task<void> {
        // The failure is stored instead of leaving the task, so the lines that restore the limit
        // and the handler are reached.
        try {
            co_await cache.fetch({}, k, [&]() -> QCoro::Task<QString> {
                co_return server.url(QStringLiteral("/audio.mp3"));
            });
        } catch (...) {
            error = std::current_exception();
        }
    };
    auto real = realBody();
    runTask(std::move(real));
    // The limit holds for the whole process, so it is lifted before the checks, and before the
    // signal handler returns.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(error);
    EXPECT_FALSE(cache.readyFile(k));
    EXPECT_FALSE(QFileInfo::exists(cache.filePath(k) + QStringLiteral(".part")));
    EXPECT_FALSE(cache.isInFlight(k));
}

} // namespace
} // namespace qmtest
