// Runs the built host program offscreen.
#include "host/bundle_info.h"
#include "host/single_instance.h"
#include "host_test_helpers.h"
#include "pending_share_writer.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using qm::host::OpenRequest;
using qm::host::SingleInstance;

namespace {

constexpr int kTimeoutMs = 60000;

// The child inherits this process's environment with only the platform plug-in replaced, so it
// runs without a display.
QProcessEnvironment offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Keeps one instance of the program alive for its scope. Starting does not block, so a test has to
// wait for a visible effect before it relies on the instance.
class RunningHost {
public:
    RunningHost() {
        m_process.setProcessEnvironment(offscreen());
        m_process.start(QStringLiteral(QM_HOST_PROGRAM), QStringList{});
    }
    ~RunningHost() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Asks first and kills only after the timeout; the last wait keeps the process from
        // outliving the test.
        m_process.terminate();
        if (!m_process.waitForFinished(kTimeoutMs))
            m_process.kill();
        m_process.waitForFinished(kTimeoutMs);
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// Runs the program to its end; the caller's event loop does not turn meanwhile.
int launch(const QStringList& arguments, const QString& workingDir = {}) {
    // Gives the exit code, or -1 for a launch that did not start, ran past the timeout or crashed.
    QProcess process;
    process.setProcessEnvironment(offscreen());
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(QM_HOST_PROGRAM), arguments);
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The path the program itself uses, so this process and a launched one meet at the same server.
QString serverPath() {
    return SingleInstance::defaultServerPath(qm::host::BundleInfo::current().bundleIdentifier);
}

TEST(HostProgram, ASecondLaunchHandsOverToABusyInstanceAndExitsZero) {
    // This test process is the running instance; while it waits for the launch it answers nothing.
    SingleInstance running(serverPath());
    ASSERT_EQ(running.claimOrForward({}), SingleInstance::Role::Primary);
    QSignalSpy received(&running, &SingleInstance::requestsReceived);
    const QString folder = qmtest::tempRoot() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString shareUrl = QStringLiteral("ShareMedia-") +
                             qm::host::BundleInfo::current().bundleIdentifier +
                             QStringLiteral("://s?text=hello");

    // The relative name must arrive as an absolute path based on the launch's working folder.
    // Link.URL is not created, so the hand-over does not depend on the file being there.
    EXPECT_EQ(launch({shareUrl, QStringLiteral("Link.URL")}, folder), 0);

    // Once the running instance looks again, the items are there, exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() > 0; }, kTimeoutMs));
    // Gives a second delivery, if one is under way, a chance to show before the exact count.
    QCoreApplication::processEvents();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received[0][0].value<QList<OpenRequest>>(),
              (QList<OpenRequest>{{OpenRequest::Kind::Url, shareUrl},
                                  {OpenRequest::Kind::File, folder + QStringLiteral("/Link.URL")}}));
}

// The file's disappearance is the sign that a hand-off was taken. The first is written before the
// program starts, the second before a launch without arguments, which must end with 0 while the
// first instance keeps running.
TEST(HostProgram, TakesAHandoffAtStartAndOnEveryLaunchThatBringsItForward) {
    const QString config = qmtest::tempRoot() + QStringLiteral("/home/.config");
    const QString group = qm::host::BundleInfo::current().appGroupId;
    const QString file = qmtest::pendingShareFile(config, group);
    qmtest::writePendingShareFile(
        config, group, R"({"QuillmerePendingShare": {"url": "https://h.example/a;b", "message": "x, y"}})");
    RunningHost host;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(file); }, kTimeoutMs));
    // Without a running instance the launch below would become the instance itself and stay until
    // the timeout, giving -1.
    ASSERT_TRUE(host.isRunning());

    qmtest::writePendingShareFile(config, group, R"({"QuillmerePendingShare": {"message": "second"}})");
    EXPECT_EQ(launch({}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(file); }, kTimeoutMs));
    EXPECT_TRUE(host.isRunning());
}

} // namespace
