/*
 * Loads QML with a broken binding into a real engine and checks how the resulting warning is
 * reported. A loopback HTTP server plays the crash-report service, and the fixture points the
 * Sentry client at it and records console lines and crash-sink calls separately. A warning has to
 * arrive at the server as an event of level "warning" without touching the crash sink, while a
 * critical message has to go to the crash sink. Client and server share one thread, so delivery
 * needs a running event loop.
 */
#include "app/app_library.h"
#include "core/sentry/sentry_client.h"
#include "core/sentry/sentry_setup.h"
#include "core/utils/app_logger.h"

#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// The crash-report ingest on loopback: keeps the level and text of every event that arrives.
class EventSink {
public:
    EventSink() {
        // No route is registered, so the missing handler receives each request whatever its path.
        m_server.setMissingHandler([this](const QHttpServerRequest& request,
                                          QHttpServerResponder&& responder) {
            // A body that is not JSON gives an empty object and adds empty strings, so both lists
            // still grow together and one index names one event.
            const QJsonObject event = QJsonDocument::fromJson(request.body()).object();
            levels << event.value("level").toString();
            messages << event.value("message").toObject().value("formatted").toString();
            // The answer is written after the event is stored, so a client that has its response
            // can rely on the lists being filled.
            responder.write(QJsonDocument(QJsonObject{{"id", "1"}}), QHttpServerResponder::StatusCode::Ok);
        });
        // Port 0 lets the system pick a free port; dsn() needs the number returned here.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString dsn() const { return QStringLiteral("http://0123456789abcdef@127.0.0.1:%1/7").arg(m_port); }

    QStringList levels;
    QStringList messages;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

class QmlWarningReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before initSentry, so lines logged during setup would be recorded too and
        // would break the test that expects exactly one.
        AppLogger::setConsoleWriter([this](const QString& line) { console << line; });
        qmtest::runTask(initSentry(SentryConfig{sink.dsn(), QStringLiteral("develop"), false, {}}, &clock));
        ASSERT_TRUE(isSentryEnabled());
        // Only the crash sink's calls are counted here: they are the error reports.
        AppLogger::setCrashSink([this](const AppLogger::Line& line) { errorLines << line.message; });
    }
    // The Sentry client is closed while the clock and sink it was given still exist, and the
    // console writer is dropped because its lambda captures this fixture.
    void TearDown() override {
        closeSentry();
        AppLogger::setConsoleWriter(nullptr);
    }
    // Waiting on the spy runs the event loop, which lets the server receive and answer. Five
    // seconds without a delivery end the wait quietly, leaving the caller to assert the count.
    void waitForEvents(int count) {
        while (sink.levels.size() < count) {
            QSignalSpy delivered(sentryClient(), &SentryClient::eventDelivered);
            if (!delivered.wait(5000))
                break;
        }
    }

    qmtest::FakeClock clock;
    EventSink sink;
    QStringList console;
    QStringList errorLines;
};

TEST_F(QmlWarningReportTest, AWarningOfTheEngineIsReportedAsAWarningNotAnError) {
    QQmlEngine engine;
    registerAppLibrary(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQml\nQtObject { property int width: undefinedName.length }",
                      QUrl("qrc:/probe.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object);
    waitForEvents(1);

    ASSERT_EQ(sink.levels.size(), 1) << console.join('\n').toStdString();
    EXPECT_EQ(sink.levels.first(), "warning");
    EXPECT_TRUE(sink.messages.first().startsWith("[app] QML warning: qrc:/probe.qml:2"))
        << sink.messages.first().toStdString();
    EXPECT_TRUE(sink.messages.first().contains("undefinedName")) << sink.messages.first().toStdString();
    EXPECT_TRUE(errorLines.isEmpty()) << errorLines.join('\n').toStdString();
    ASSERT_EQ(console.size(), 1);
    EXPECT_TRUE(console.first().startsWith("[Qml] QML warning: ")) << console.first().toStdString();
}

// Calls reportQmlWarning directly with a critical type, so the choice between error and warning is
// tested without an engine. The fixture's crash sink takes the error, which is why it shows up in
// errorLines.
TEST_F(QmlWarningReportTest, ACriticalMessageStaysAnError) {
    QQmlError critical;
    critical.setDescription("scene graph failed");
    critical.setMessageType(QtCriticalMsg);
    reportQmlWarning(critical);
    ASSERT_EQ(errorLines.size(), 1);
    EXPECT_TRUE(errorLines.first().contains("scene graph failed"));
    EXPECT_TRUE(sink.levels.isEmpty());
}

} // namespace
