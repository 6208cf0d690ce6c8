// The road README.md describes, by hand: the fake program started as the README starts it (only the ports
// left to the system, so that runs side by side never collide), and a browser sign-in with the develop
// build's configuration completes against it, after which the application's API takes the new session.
#include "core/network/mobile_api_client.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_http.h"
#include "core/utils/clock.h"
#include "fakes/in_memory_secure_storage.h"
#include "support/fixed_session.h"
#include "support/run_task.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The value of `name` in the develop build's environment file.
QString developValue(const QString& name) {
    QFile file(QStringLiteral(QM_DEVELOP_ENV_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(name + QLatin1Char('=')))
            return text.mid(name.size() + 1);
    }
    return {};
}

TEST(FakeBackendProgram, ABrowserSignInWithTheDevelopConfigurationCompletes) {
    const QString anonKey = developValue(QStringLiteral("SUPABASE_ANON_KEY"));
    ASSERT_FALSE(anonKey.isEmpty());

    QProcess fake;
    fake.setProcessChannelMode(QProcess::SeparateChannels);
    fake.start(QStringLiteral(QM_FAKE_BACKEND_PROGRAM),
               {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--hosted-port"), QStringLiteral("0")});
    ASSERT_TRUE(fake.waitForStarted());
    QString apiUrl;
    QString hostedUrl;
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("^Fake (hosted )?backend listening on (\\S+)"));
    while ((apiUrl.isEmpty() || hostedUrl.isEmpty()) && fake.state() == QProcess::Running &&
           fake.waitForReadyRead(60000)) {
        out += fake.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(line));
            if (m.hasMatch())
                (m.captured(1).isEmpty() ? apiUrl : hostedUrl) = m.captured(2);
        }
    }
    ASSERT_FALSE(hostedUrl.isEmpty()) << out.toStdString() << fake.readAllStandardError().toStdString();
    ASSERT_FALSE(apiUrl.isEmpty());

    qmtest::InMemorySecureStorage storage;
    qm::Clock& clock = qm::Clock::system();
    const qm::HostedClient::Config config{hostedUrl, anonKey, QStringLiteral("app.quillmere.dev://login-callback"),
                                          false};
    qm::HostedClient client(config, storage, clock, std::make_unique<qm::HostedHttp>(anonKey, clock));
    qmtest::runTask(client.start());
    QUrl opened;
    client.auth().setUrlOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    ASSERT_TRUE(qmtest::runTask(client.auth().signInWithOAuth(QStringLiteral("google"),
                                                               config.callbackUrl, {})));
    ASSERT_TRUE(opened.isValid());

    // The browser's part: the authorize address approves at once and redirects to the callback.
    QNetworkAccessManager browser;
    QNetworkRequest request(opened);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = browser.get(request);
    ASSERT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
    const QUrl callback(QString::fromUtf8(reply->rawHeader("Location")));
    reply->deleteLater();
    ASSERT_TRUE(callback.isValid()) << "status " << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    ASSERT_TRUE(qmtest::runTask(client.auth().handleCallback(callback)));
    ASSERT_TRUE(client.auth().currentSession().has_value());
    const std::optional<QString> token = qmtest::runTask(client.auth().accessToken());
    ASSERT_TRUE(token.has_value());

    // The application's API takes the session's token.
    qm::MobileApiClient api(apiUrl, std::make_shared<qmtest::FixedSession>(*token), nullptr);
    EXPECT_NO_THROW(qmtest::runTask(api.getSettings()));

    fake.kill();
    fake.waitForFinished();
}

} // namespace
