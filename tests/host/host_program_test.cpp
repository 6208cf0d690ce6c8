// Runs the built host program offscreen, with the channel probe standing in for the application library.
#include "host/bundle_info.h"
#include "host/share_channel_probe.h"
#include "host_test_helpers.h"
#include "pending_share_writer.h"
#include "support/temp_environment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using qm::host::MediaItem;

namespace {

constexpr int kTimeoutMs = 60000;

QProcessEnvironment probeEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(qm::host::ShareChannelProbe::kEnvironmentVariable),
                       QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

class RunningHost {
public:
    explicit RunningHost(const QStringList& arguments) {
        m_process.setProcessEnvironment(probeEnvironment());
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(QM_HOST_PROGRAM), arguments);
    }
    ~RunningHost() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kTimeoutMs))
            m_process.kill();
        m_process.waitForFinished(kTimeoutMs);
    }

    // The text of the next probe line of `kind` ("initial", "event", "link", "ready"); lines of other kinds
    // on the way are kept in `skipped`.
    std::optional<QString> next(const QString& kind) {
        const QDeadlineTimer deadline(kTimeoutMs);
        while (true) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
                const QString prefix = kind + QLatin1Char(' ');
                if (line.startsWith(prefix))
                    return line.mid(prefix.size());
                skipped.append(line);
            }
            if (deadline.hasExpired() ||
                !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                ADD_FAILURE() << "no \"" << kind.toStdString()
                              << "\" line; stderr: " << m_process.readAllStandardError().toStdString();
                return std::nullopt;
            }
        }
    }

    QStringList skipped;

private:
    QProcess m_process;
};

int launch(const QStringList& arguments, const QString& workingDir = {}) {
    QProcess process;
    process.setProcessEnvironment(probeEnvironment());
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

QString shareScheme() {
    return QStringLiteral("ShareMedia-") + qm::host::BundleInfo::current().bundleIdentifier;
}

const QByteArray kBinaryWebloc =
    QByteArray::fromHex("62706c6973743030d101025355524c5f101c68747470733a2f2f6578616d706c652e636f6d2f70616765"
                        "3f783d31080b0f00000000"
                        "0000010100000000000000030000000000000000000000000000002e");

TEST(HostProgram, ShareUrlAndWeblocArgumentsReachTheLibraryAsMediaJson) {
    const QString webloc = qmtest::writeTestFile(QStringLiteral("Page.webloc"), kBinaryWebloc);
    const QString callback =
        qm::host::BundleInfo::current().bundleIdentifier + QStringLiteral("://login-callback?code=7");
    RunningHost host({shareScheme().toLower() +
                          QStringLiteral("://share?url=https%253A%252F%252Fa.example%252F%253Fq%253D1"
                                         "&message=from%2520a%2520friend&text=a+b%25zz&text=x"),
                      webloc, callback});
    const QString expected = qmtest::mediaJson(
        {MediaItem::url(QStringLiteral("https://a.example/?q=1"), QStringLiteral("from a friend")),
         MediaItem::text(QStringLiteral("x")),
         MediaItem::url(QStringLiteral("https://example.com/page?x=1"))});
    EXPECT_EQ(host.next(QStringLiteral("initial")), expected);
    EXPECT_EQ(host.next(QStringLiteral("event")), expected);
    EXPECT_EQ(host.next(QStringLiteral("link")), callback);
    EXPECT_TRUE(host.next(QStringLiteral("ready")).has_value());
}

TEST(HostProgram, SecondLaunchForwardsItsItemsAndExitsZero) {
    RunningHost host({});
    ASSERT_TRUE(host.next(QStringLiteral("ready")).has_value());
    const QString folder = qmtest::tempRoot() + QStringLiteral("/files");
    qmtest::writeTestFile(QStringLiteral("Link.URL"),
                          "[InternetShortcut]\r\n  url = x\r\nURL=https://u.example/\r\n");

    EXPECT_EQ(launch({shareScheme() + QStringLiteral("://s?text=hello"), QStringLiteral("Link.URL")}, folder),
              0);
    EXPECT_EQ(host.next(QStringLiteral("event")),
              qmtest::mediaJson({MediaItem::text(QStringLiteral("hello"))}));
    EXPECT_EQ(host.next(QStringLiteral("event")),
              qmtest::mediaJson({MediaItem::url(QStringLiteral("https://u.example/"))}));
}

TEST(HostProgram, HandoffIsConsumedOnceAndRemoved) {
    const QString config = qmtest::tempRoot() + QStringLiteral("/home/.config");
    const QString group = qm::host::BundleInfo::current().appGroupId;
    const QString file = qmtest::pendingShareFile(config, group);
    qmtest::writePendingShare(config, group,
                              {{QStringLiteral("url"), QStringLiteral("https://h.example")},
                               {QStringLiteral("message"), QStringLiteral("first")}});
    RunningHost host({});
    const QString first =
        qmtest::mediaJson({MediaItem::url(QStringLiteral("https://h.example"), QStringLiteral("first"))});
    EXPECT_EQ(host.next(QStringLiteral("initial")), first);
    EXPECT_EQ(host.next(QStringLiteral("event")), first);
    ASSERT_TRUE(host.next(QStringLiteral("ready")).has_value());
    EXPECT_FALSE(QFile::exists(file));

    // A later launch brings the running program forward, which looks for a new handoff.
    qmtest::writePendingShare(config, group, {{QStringLiteral("message"), QStringLiteral("second")}});
    EXPECT_EQ(launch({}), 0);
    EXPECT_EQ(host.next(QStringLiteral("event")),
              qmtest::mediaJson({MediaItem::text(QStringLiteral("second"))}));
    EXPECT_FALSE(QFile::exists(file));

    // Nothing is left to deliver again: the next event is the marker alone.
    host.skipped.clear();
    EXPECT_EQ(launch({shareScheme() + QStringLiteral("://s?text=marker")}), 0);
    EXPECT_EQ(host.next(QStringLiteral("event")),
              qmtest::mediaJson({MediaItem::text(QStringLiteral("marker"))}));
    EXPECT_TRUE(host.skipped.isEmpty()) << host.skipped.join(u'\n').toStdString();
}

} // namespace
