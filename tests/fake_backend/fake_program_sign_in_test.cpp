// The road README.md describes: the fake program started as `./run.sh --with-fake` starts it (the sample seed,
// ports left to the system, so that nothing else on them is in the way), and the develop build, given those
// moved addresses by its process environment, signs in through the browser as the sample account and reads
// its library from the application's API.
#include "core/config/app_environment.h"
#include "core/config/app_flavor.h"
#include "core/config/environment_loader.h"
#include "core/models/mobile_link_record.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_paged_rows.h"
#include "core/network/mobile_team_records.h"
#include "core/services/supabase_client_service.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_http.h"
#include "core/utils/clock.h"
#include "fakes/in_memory_secure_storage.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The program with the arguments given, until it says where it listens (or ends).
class FakeProgram {
public:
    ~FakeProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool start(const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(QM_FAKE_BACKEND_PROGRAM), arguments);
        if (!m_process.waitForStarted())
            return false;
        const QRegularExpression listening(QStringLiteral("^Fake (hosted )?backend listening on (\\S+)"));
        while ((apiUrl.isEmpty() || hostedUrl.isEmpty()) && m_process.state() == QProcess::Running &&
               m_process.waitForReadyRead(60000)) {
            m_out += m_process.readAllStandardOutput();
            for (const QByteArray& line : m_out.split('\n')) {
                const QRegularExpressionMatch m = listening.match(QString::fromUtf8(line));
                if (m.hasMatch())
                    (m.captured(1).isEmpty() ? apiUrl : hostedUrl) = m.captured(2);
            }
        }
        return !apiUrl.isEmpty() && !hostedUrl.isEmpty();
    }

    // How the program ended when it could not start.
    std::pair<int, QString> ending() {
        m_process.waitForFinished(60000);
        return {m_process.exitCode(), QString::fromUtf8(m_process.readAllStandardError())};
    }
    std::string output() { return (m_out + m_process.readAllStandardError()).toStdString(); }

    QString apiUrl;
    QString hostedUrl;

private:
    QProcess m_process;
    QByteArray m_out;
};

// A variable of this process's environment for the length of a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value) : m_name(name) { qputenv(name, value.toUtf8()); }
    ~ScopedVariable() { qunsetenv(m_name); }

private:
    const char* m_name;
};

// The browser's part: the authorize address approves at once and redirects to the callback.
QUrl followAuthorize(const QUrl& address) {
    QNetworkAccessManager browser;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = browser.get(request);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return {};
    reply->deleteLater();
    return QUrl(QString::fromUtf8(reply->rawHeader("Location")));
}

TEST(FakeBackendProgram, TheDevelopBuildSignsInAsTheSampleAccountAtAddressesGivenByItsEnvironment) {
    FakeProgram fake;
    ASSERT_TRUE(fake.start({QStringLiteral("--seed"), QStringLiteral(QM_SAMPLE_SEED), QStringLiteral("--port"),
                            QStringLiteral("0"), QStringLiteral("--hosted-port"), QStringLiteral("0")}))
        << fake.output();

    // The develop build's own loader, over its compiled environment, with the program's moved addresses in the
    // process environment under both forms of name.
    const ScopedVariable api("QM_ENV_API_BASE_URL", fake.apiUrl);
    const ScopedVariable hosted("SUPABASE_URL", fake.hostedUrl);
    qm::AppEnvironment& environment = qm::AppEnvironment::instance();
    qm::loadEnvironment(qm::EnvironmentSources{}, environment);
    ASSERT_TRUE(qm::DefineTable::builtIn().isDevelopFlavour());
    const qm::SupabaseClientService::Config flavour = qm::SupabaseClientService::flavorConfig();
    ASSERT_EQ(flavour.url, fake.hostedUrl);
    ASSERT_EQ(qm::AppFlavor::apiBaseUrl(), fake.apiUrl);

    qmtest::InMemorySecureStorage storage;
    qm::Clock& clock = qm::Clock::system();
    const qm::HostedClient::Config config{flavour.url, flavour.anonKey, flavour.callbackUrl, false};
    qm::HostedClient client(config, storage, clock, std::make_unique<qm::HostedHttp>(flavour.anonKey, clock));
    qmtest::runTask(client.start());
    QUrl opened;
    client.auth().setUrlOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    ASSERT_TRUE(qmtest::runTask(client.auth().signInWithOAuth(QStringLiteral("google"), config.callbackUrl, {})));
    const QUrl callback = followAuthorize(opened);
    ASSERT_TRUE(callback.isValid() && !callback.isEmpty()) << fake.output();
    ASSERT_TRUE(qmtest::runTask(client.auth().handleCallback(callback)));
    ASSERT_TRUE(client.auth().currentUser().has_value());
    EXPECT_EQ(client.auth().currentUser()->email, QStringLiteral("ada@example.com"));
    const std::optional<QString> token = qmtest::runTask(client.auth().accessToken());
    ASSERT_TRUE(token.has_value());

    // The application's API takes the session's token and answers with the sample library: the account's
    // team, and the links of its personal workspace and of the team.
    qm::MobileApiClient mobile(qm::AppFlavor::apiBaseUrl(), std::make_shared<qmtest::FixedSession>(*token),
                               nullptr);
    const QList<qm::MobileTeamRecord> teams = qmtest::runTask(mobile.listTeams());
    ASSERT_EQ(teams.size(), 1);
    EXPECT_EQ(teams.at(0).name, QStringLiteral("Reading club"));
    QStringList titles;
    for (const QString& workspace : {QString(), teams.at(0).id}) {
        for (const qm::MobileLinkRecord& link : qmtest::runTask(mobile.getLinks(workspace)).data)
            titles << link.title().value_or(QString());
    }
    titles.sort();
    QStringList seeded;
    QFile seed(QStringLiteral(QM_SAMPLE_SEED));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    for (const QJsonValue& link : QJsonDocument::fromJson(seed.readAll()).object().value("links").toArray())
        seeded << link.toObject().value("title").toString();
    seeded.sort();
    EXPECT_GE(seeded.size(), 3);
    EXPECT_EQ(titles, seeded);

    environment.clear();
}

// A seed whose sign-in cannot be read stops the program with the reason, rather than leaving a browser
// sign-in that lands on a stranger's empty account.
TEST(FakeBackendProgram, ASeedWithAnUnreadableSignInStopsTheProgram) {
    const QString path = qmtest::tempRoot() + QStringLiteral("/bad-seed.json");
    const QByteArray seeds[] = {
        R"({"users": [{"id": "u1", "sign_in": "google"}]})",
        R"({"users": [{"id": "u1", "sign_in": [""]}]})",
        R"({"users": [{"id": "u1", "sign_in": []}]})",
    };
    for (const QByteArray& text : seeds) {
        SCOPED_TRACE(text.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        FakeProgram fake;
        EXPECT_FALSE(fake.start({QStringLiteral("--seed"), path, QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--hosted-port"), QStringLiteral("0")}));
        const auto [code, error] = fake.ending();
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(error.contains(QStringLiteral("Bad seed"))) << error.toStdString();
    }
}

} // namespace
