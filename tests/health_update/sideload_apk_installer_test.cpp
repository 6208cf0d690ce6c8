/*
 * Drives the APK installer through real HTTP exchanges: a loopback server hands out one generated
 * package, and platform callbacks record installs instead of performing them. The first test
 * checks the naming, completeness, resume and total-size rules without a server; the others run
 * whole attempts and then look at files, requests, progress, log lines and installs. A test steers
 * an attempt by changing fixture fields beforehand, because the route and install() read them when
 * the attempt runs. Files stay between attempts within a test, so the order of attempts matters.
 */
#include "core/utils/app_logger.h"
#include "core/utils/sha256.h"
#include "presentation/state/sideload_apk_exceptions.h"
#include "presentation/state/sideload_apk_installer.h"

#include "loopback_http_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace qm;
using qmtest::LoopbackHttpServer;

namespace {

// The fixed seed makes equal sizes give equal bytes, so a test can rebuild the same package later
// and its digest still fits. The size must be at least 2, because the first two bytes are
// overwritten with the PK signature.
QByteArray package(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    bytes[0] = 'P';
    bytes[1] = 'K';
    return bytes;
}

// A failed ASSERT here ends only this helper; the calling test is marked failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file and an empty one both read as an empty array, so use QFile::exists where the
// difference counts.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a new fixture, so request counts, recorded installs and captured log lines start
// from nothing. The callbacks built here capture this, so options made by options() must not
// outlive the test.
class SideloadApkInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writer appends to a member of this fixture, which is why TearDown must take it out
        // again before the fixture is destroyed.
        AppLogger::setConsoleWriter([this](const QString& line) { lines.append(line); });
        folder = qmtest::tempRoot() + QStringLiteral("/updates");
        QDir().mkpath(folder);
        // Serves `served` with byte ranges, unless told to ignore them.
        server.route(QStringLiteral("/pkg"), [this](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Reply reply;
            const QByteArray range = request.headers.value("range");
            if (range.startsWith("bytes=") && honourRange) {
                // For "bytes=20000-" the dash is at index 11, so mid(6, 5) yields "20000". The end
                // of the range is not read: the reply always runs to the last byte.
                const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
                // A partial as long as the package asks for byte 60000 of 60000, which does not
                // exist. The 416 answer still names the full size, and it returns before cutAfter
                // could apply.
                if (from >= served.size()) {
                    reply.status = 416;
                    reply.headers.append({"Content-Range", "bytes */" + QByteArray::number(served.size())});
                    return reply;
                }
                reply.status = 206;
                // The last position is inclusive: from 20000 the header reads "bytes
                // 20000-59999/60000" and the body holds 40000 bytes.
                reply.headers.append({"Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                                           QByteArray::number(served.size() - 1) + '/' +
                                                           QByteArray::number(served.size())});
                reply.body = served.mid(from);
            } else {
                reply.body = served;
            }
            // The cut counts bytes of this reply, not of the package, so a resumed answer would be
            // cut at from + cutAfter.
            reply.cutAfter = cutAfter;
            return reply;
        });
    }
    void TearDown() override { AppLogger::setConsoleWriter(nullptr); }

    SideloadApkInstaller::Options options() {
        SideloadApkInstaller::Options o;
        o.clock = &clock;
        o.updatesDirectory = folder;
        o.platform.declaresInstallPermission = [] { return true; };
        o.platform.canRequestPackageInstalls = [] { return true; };
        o.platform.openInstallSettings = [this] { ++settingsOpened; };
        o.platform.installPackage = [this](const QString& path) { installed << path; };
        return o;
    }
    // Runs one whole attempt, and an exception from the installer reaches the caller here, which
    // the failure tests rely on. Progress without a known fraction is recorded as -1, and it never
    // triggers failProgressAt.
    void install(SideloadApkInstaller::Options o, std::optional<QString> version = QStringLiteral("2.1.0")) {
        qmtest::runTask(SideloadApkInstaller(std::move(o))
                            .downloadAndInstall(server.url(QStringLiteral("/pkg")), version, digest,
                                                [this](std::optional<double> p) {
                                                    progress << p.value_or(-1);
                                                    if (failProgressAt && p && *p >= *failProgressAt)
                                                        throw std::runtime_error("progress view closed");
                                                }));
    }
    QString target(const QString& version = QStringLiteral("2.1.0")) const {
        return folder + QStringLiteral("/quillmere-update-") + version + QStringLiteral(".apk");
    }
    bool logged(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }

    QStringList lines;
    LoopbackHttpServer server;
    qmtest::FakeClock clock;
    QString folder;
    QByteArray served = package(60'000);
    // Computed from served, so served has to be declared first. A test that changes served must
    // also renew the digest, or the attempt fails on the checksum.
    std::optional<QString> digest = QString::fromLatin1(Sha256::hash(served).toHex());
    bool honourRange = true;
    qint64 cutAfter = -1;
    std::optional<double> failProgressAt;
    QList<double> progress;
    QStringList installed;
    int settingsOpened = 0;
    // Not read by options(): a test that sets it has to copy it into maxPackageBytes itself.
    std::optional<qint64> cap;
};

} // namespace

TEST(SideloadApkRules, FileNamesCompletePackagesAndResumeModes) {
    const QString f = QStringLiteral("/u");
    // Only a full three-part version makes it into the file name. Path parts, a trailing newline
    // or a missing component fall back to "latest", so a version string cannot lead out of the
    // folder.
    struct {
        std::optional<QString> version;
        QString expected;
    } names[] = {
        {QStringLiteral("2.1.0"), QStringLiteral("/u/quillmere-update-2.1.0.apk")},
        {QStringLiteral("1.2"), QStringLiteral("/u/quillmere-update-latest.apk")},
        {std::nullopt, QStringLiteral("/u/quillmere-update-latest.apk")},
        {QStringLiteral("../1.2.3"), QStringLiteral("/u/quillmere-update-latest.apk")},
        {QStringLiteral("1.2.3\n"), QStringLiteral("/u/quillmere-update-latest.apk")},
        {QStringLiteral("1.2.3/x"), QStringLiteral("/u/quillmere-update-latest.apk")},
    };
    for (const auto& c : names)
        EXPECT_EQ(SideloadApkInstaller::targetPath(f, c.version), c.expected)
            << c.version.value_or("none").toStdString();

    const QString root = qmtest::tempRoot();
    // Pins the lower size limit from both sides: 2 + 51198 = 51200 bytes pass, one byte less does
    // not. The third row has the right size but the wrong first byte.
    struct {
        QByteArray bytes;
        bool complete;
    } files[] = {
        {"PK" + QByteArray(51'198, 'x'), true},
        {"PK" + QByteArray(51'197, 'x'), false},
        {"XK" + QByteArray(51'198, 'x'), false},
        {QByteArray(), false},
    };
    int n = 0;
    for (const auto& c : files) {
        const QString path = root + QStringLiteral("/f%1").arg(n++);
        writeFile(path, c.bytes);
        EXPECT_EQ(SideloadApkInstaller::isCompleteApk(path), c.complete) << c.bytes.size();
    }
    EXPECT_FALSE(SideloadApkInstaller::isCompleteApk(root + QStringLiteral("/absent")));

    using M = ApkResumeMode;
    // The third argument decides only the 416 rows: the same 10 bytes count as finished or are
    // thrown away. A 206 appends only when there is something to append to.
    EXPECT_EQ(SideloadApkInstaller::resumeMode(416, 10, true), M::alreadyComplete);
    EXPECT_EQ(SideloadApkInstaller::resumeMode(416, 10, false), M::fresh);
    EXPECT_EQ(SideloadApkInstaller::resumeMode(206, 10, false), M::append);
    EXPECT_EQ(SideloadApkInstaller::resumeMode(206, 0, false), M::fresh);
    EXPECT_EQ(SideloadApkInstaller::resumeMode(200, 10, false), M::fresh);

    using H = QList<std::pair<QByteArray, QByteArray>>;
    // With 206 the total is taken from after the slash, whatever the header's case. With 200 it is
    // the length plus the bytes passed in, 90 + 10 = 100. Anything unknown or unparsable gives no
    // total instead of a wrong one.
    EXPECT_EQ(SideloadApkInstaller::totalBytes(206, H{{"content-range", "bytes 10-99/100 "}}, 10), 100);
    EXPECT_EQ(SideloadApkInstaller::totalBytes(206, H{{"Content-Range", "bytes 10-99/*"}}, 10), std::nullopt);
    EXPECT_EQ(SideloadApkInstaller::totalBytes(206, H{{"Content-Length", "90"}}, 10), std::nullopt);
    EXPECT_EQ(SideloadApkInstaller::totalBytes(200, H{{"Content-Length", "90"}}, 10), 100);
    EXPECT_EQ(SideloadApkInstaller::totalBytes(200, H{{"Content-Length", "many"}}, 0), std::nullopt);
    EXPECT_EQ(SideloadApkInstaller::totalBytes(200, H{}, 0), std::nullopt);
}

TEST_F(SideloadApkInstallerTest, DownloadsVerifiesInstallsAndClearsOldFiles) {
    writeFile(folder + QStringLiteral("/quillmere-update-2.0.0.apk"), package(52'000));
    writeFile(folder + QStringLiteral("/quillmere-update-1.9.0.apk.partial"), "PK");
    install(options());
    EXPECT_EQ(readFile(target()), served);
    // The exact listing proves that the older package, the older partial and this download's own
    // partial are all gone.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("quillmere-update-2.1.0.apk")});
    EXPECT_EQ(installed, QStringList{target()});
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    // An unknown fraction, recorded as -1, may only come before the known ones, or the list would
    // not be sorted.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(logged(QStringLiteral("APK download complete %1 (60000 bytes)").arg(target())));
    EXPECT_TRUE(logged(QStringLiteral("APK install session started")));
    const auto& request = server.requests().last();
    EXPECT_EQ(request.headers.value("cache-control"), QByteArray("no-cache"));
    EXPECT_EQ(request.headers.value("pragma"), QByteArray("no-cache"));
    // The partial left by 1.9.0 belongs to another version, so it must not turn this request into
    // a resumed one.
    EXPECT_FALSE(request.headers.contains("range"));

    // A verified package already there is installed again without a download.
    install(options());
    // The count covers both attempts, so the second one sent nothing.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(logged(QStringLiteral("Reusing downloaded APK ") + target()));
    EXPECT_EQ(installed.size(), 2);
}

TEST_F(SideloadApkInstallerTest, ResumesFromThePartialFile) {
    struct Case {
        const char* name;
        bool honourRange;
        QByteArray partial;
    } cases[] = {
        {"answered 206: appended", true, served.left(20'000)},
        {"answered 200: started over", false, served.left(20'000)},
        {"answered 416: already complete", true, served},
    };
    for (const Case& c : cases) {
        // With a verified target in place the installer would reuse it and send no request, and
        // the checks below would look at the previous case's request.
        QFile::remove(target());
        writeFile(target() + QStringLiteral(".partial"), c.partial);
        honourRange = c.honourRange;
        progress.clear();
        install(options());
        EXPECT_EQ(server.requests().last().headers.value("range"),
                  "bytes=" + QByteArray::number(c.partial.size()) + '-')
            << c.name;
        EXPECT_EQ(readFile(target()), served) << c.name;
        EXPECT_FALSE(QFile::exists(target() + QStringLiteral(".partial"))) << c.name;
        EXPECT_EQ(progress.last(), 1.0) << c.name;
        // Only the appended case starts at a third of the package. A restart begins from zero
        // again, and the complete partial has nothing left to fetch.
        if (c.honourRange && c.partial.size() < served.size()) {
            EXPECT_GE(progress.first(), 20'000.0 / 60'000.0) << "progress counts the bytes already there";
        }
    }
}

TEST_F(SideloadApkInstallerTest, AnInterruptedDownloadKeepsItsPartialForTheNextAttempt) {
    // The server announces 60000 bytes and closes after 25000, so the client can tell that the
    // body is short.
    cutAfter = 25'000;
    EXPECT_ANY_THROW(install(options()));
    EXPECT_EQ(readFile(target() + QStringLiteral(".partial")), served.left(25'000));
    EXPECT_TRUE(logged(QStringLiteral("APK download interrupted at 25000 bytes — partial kept")));
    EXPECT_TRUE(logged(QStringLiteral("APK download failed")));
    EXPECT_TRUE(installed.isEmpty());

    // A failing progress callback stops the download the same way, keeping what arrived.
    cutAfter = -1;
    // Any known fraction is at least 0.0, so the first one reported throws.
    failProgressAt = 0.0;
    try {
        install(options());
        ADD_FAILURE() << "a failing progress callback went unnoticed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "progress view closed");
    }
    // Strictly more than the first attempt left, which shows that the second resumed and wrote new
    // bytes before the callback threw.
    EXPECT_GT(QFileInfo(target() + QStringLiteral(".partial")).size(), 25'000);

    failProgressAt.reset();
    install(options());
    // Only the prefix is checked, because the partial's size depends on how much had arrived
    // before the callback threw.
    EXPECT_TRUE(server.requests().last().headers.value("range").startsWith("bytes="));
    EXPECT_EQ(readFile(target()), served);
    // One entry after three attempts: the two failed ones never reached the install step.
    EXPECT_EQ(installed, QStringList{target()});
}

TEST_F(SideloadApkInstallerTest, NothingUnverifiedIsInstalled) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message; // of the SideloadApkInvalidException
        bool requested;
        bool partialKept;
    } cases[] = {
        {"no digest", [this] { digest.reset(); }, QStringLiteral("no checksum to verify the package"), false,
         false},
        {"malformed digest", [this] { digest = QStringLiteral("abc"); }, QStringLiteral("no checksum"), false,
         false},
        {"another package", [this] { digest = QString::fromLatin1(Sha256::hash("other").toHex()); },
         QStringLiteral("downloaded file does not match its checksum"), true, false},
        // Never resumed from: a file that does not begin like a package cannot become one.
        {"not a package",
         [this] {
             // The digest is renewed to match, so the checksum cannot be what rejects this file;
             // its first bytes must be.
             served = QByteArray(60'000, '<');
             digest = QString::fromLatin1(Sha256::hash(served).toHex());
         },
         QStringLiteral("downloaded file is not an APK (60000 bytes)"), true, false},
        {"over the size cap", [this] { cap = 55'000; }, QStringLiteral("package larger than 55000 bytes"),
         true, true},
    };
    for (const Case& c : cases) {
        // Undoes what the previous case arranged. This has to come before arrange(), and the
        // options are built after it so that a cap set there takes effect. The size cap case is
        // last because it leaves a partial that a following case would start with.
        served = package(60'000);
        digest = QString::fromLatin1(Sha256::hash(served).toHex());
        cap.reset();
        c.arrange();
        const int before = server.requestCount();
        SideloadApkInstaller::Options o = options();
        if (cap)
            o.maxPackageBytes = *cap;
        try {
            install(o);
            ADD_FAILURE() << c.name << ": installed";
        } catch (const SideloadApkInvalidException& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << c.name << ": " << e.message().toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
        // Without a usable digest the attempt must fail before anything is requested; the other
        // cases can only be judged from the answer.
        EXPECT_EQ(server.requestCount() > before, c.requested) << c.name;
        EXPECT_FALSE(QFile::exists(target())) << c.name;
        EXPECT_TRUE(installed.isEmpty()) << c.name;
        EXPECT_EQ(QFile::exists(target() + QStringLiteral(".partial")), c.partialKept) << c.name;
        // A missing file has size 0 and passes. The check bites for the capped case, whose kept
        // partial must not have grown past the limit.
        EXPECT_LE(QFileInfo(target() + QStringLiteral(".partial")).size(), 55'000) << c.name;
    }
}

TEST_F(SideloadApkInstallerTest, InstallPermissionsDecideTheLastStep) {
    SideloadApkInstaller::Options o = options();
    o.platform.declaresInstallPermission = [] { return false; };
    try {
        install(o);
        ADD_FAILURE() << "installed without the declared permission";
    } catch (const SideloadApkInvalidException& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("SideloadApkInvalidException: missing install permission"));
    }
    EXPECT_TRUE(logged(QStringLiteral("APK install blocked: REQUEST_INSTALL_PACKAGES missing")));

    // Fresh options, so the denied declaration above does not carry over and the attempt gets as
    // far as the second permission.
    o = options();
    o.platform.canRequestPackageInstalls = [] { return false; };
    EXPECT_THROW(install(o), SideloadNeedsPermissionException);
    // One opening over both attempts: a permission missing from the declaration must not send the
    // user to the settings.
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(logged(QStringLiteral("Opening unknown-sources settings")));

    // This platform's own answers: never installed.
    o = options();
    // Replaces all the recording callbacks, so the last check speaks for the two attempts before
    // this one, and the exception for this one.
    o.platform = SideloadApkInstaller::Platform::fromInstallSource();
    EXPECT_THROW(install(o), SideloadApkInvalidException);
    EXPECT_TRUE(installed.isEmpty());
}
