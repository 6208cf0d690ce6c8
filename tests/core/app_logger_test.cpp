/*
 * Checks what AppLogger sends to its outputs: text lines to the console writer, structured lines
 * to the diagnostic sink, and developer messages to Qt's logging. The fixture points the first two
 * at its own lists, which the tests then compare. The logger's outputs are static, so whatever a
 * test installs has to be taken off again before the next one.
 */
#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"

#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

using namespace qm;

namespace {
class AppLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both lambdas hold the fixture's address. GoogleTest makes a new fixture for each test,
        // so the lists start empty.
        AppLogger::setConsoleWriter([this](const QString& line) { console << line; });
        AppLogger::setDiagnosticSink([this](const AppLogger::Line& line) { lines.push_back(line); });
    }
    // Without this the logger would go on calling lambdas of a destroyed fixture. The crash sink
    // is cleared too, though only one test sets it.
    void TearDown() override {
        AppLogger::setConsoleWriter(nullptr);
        AppLogger::setDiagnosticSink(nullptr);
        AppLogger::setCrashSink(nullptr);
    }
    QStringList console;
    std::vector<AppLogger::Line> lines;
};
} // namespace

TEST_F(AppLoggerTest, LogPrintsBracketedTagAndMessage) {
    AppLogger::log(QStringLiteral("Creating TagRepository"), QStringLiteral("RepositoryProviders"));
    EXPECT_EQ(console, QStringList{QStringLiteral("[RepositoryProviders] Creating TagRepository")});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].isError);
}

TEST_F(AppLoggerTest, ErrorLineFormats) {
    AppLogger::error(QStringLiteral("Sync failed"), QStringLiteral("SyncEngine"));
    // The options are, in order, an exception, an error text, a stack trace and a feature. The
    // feature "sync" replaces the tag in the diagnostic line, while the console still prints
    // [SyncEngine].
    AppLogger::error(QStringLiteral("Sync failed"), QStringLiteral("SyncEngine"),
                     {std::make_exception_ptr(NetworkException(QStringLiteral("Connection failed"))),
                      {},
                      QStringLiteral("#0 main"),
                      QStringLiteral("sync")});
    EXPECT_EQ(console, (QStringList{QStringLiteral("[SyncEngine] ERROR: Sync failed"),
                                    QStringLiteral("[SyncEngine] ERROR: Sync failed \u2014 "
                                                   "NetworkException: Connection failed"),
                                    QStringLiteral("#0 main")}));
    // Two calls give three console lines but two diagnostic ones, because the stack trace is
    // printed on a line of its own.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].feature, QStringLiteral("SyncEngine"));
    EXPECT_EQ(lines[1].feature, QStringLiteral("sync"));
    EXPECT_EQ(lines[1].errorType, QStringLiteral("NetworkException"));
}

TEST_F(AppLoggerTest, ErrorSeparatorFollowsThePresenceOfAnError) {
    struct Case {
        const char* name;
        AppLogger::ErrorOptions options;
        QString printed;
    };
    const Case cases[] = {
        {"no error", {}, QStringLiteral("[Main] ERROR: m")},
        {"error object with an empty text form",
         {std::make_exception_ptr(std::runtime_error("")), {}, {}, {}},
         QStringLiteral("[Main] ERROR: m \u2014 ")},
        {"error that is no exception object",
         {{}, QStringLiteral("Unhandled platform error"), {}, {}},
         QStringLiteral("[Main] ERROR: m \u2014 Unhandled platform error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the previous case's line has to go first.
        console.clear();
        AppLogger::error(QStringLiteral("m"), QStringLiteral("Main"), c.options);
        EXPECT_EQ(console, QStringList{c.printed});
    }
}

// Logging must not break the code that logs: an exception from a sink is swallowed, and the
// console still gets one line per call.
TEST_F(AppLoggerTest, FailingSinksNeverReachTheCaller) {
    AppLogger::setDiagnosticSink([](const AppLogger::Line&) { throw std::runtime_error("disk full"); });
    AppLogger::setCrashSink([](const AppLogger::Line&) { throw std::runtime_error("offline"); });
    EXPECT_NO_THROW(AppLogger::log(QStringLiteral("m"), QStringLiteral("T")));
    EXPECT_NO_THROW(AppLogger::error(QStringLiteral("m"), QStringLiteral("T")));
    EXPECT_EQ(console.size(), 2);
}

namespace {
// Qt's message handler is a plain function pointer that cannot capture the fixture, so the lines
// are collected in a global.
QStringList g_devLines;
void captureDevLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // Messages of other categories are dropped while this handler is installed.
    if (qstrcmp(context.category, "quillmere.dev") == 0)
        g_devLines << message;
}
} // namespace

TEST_F(AppLoggerTest, DeveloperLogIsOffUntilEnabled) {
    g_devLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDevLog);
    AppLogger::log(QStringLiteral("quiet"), QStringLiteral("Main"));
    EXPECT_TRUE(g_devLines.isEmpty());

    // Turns on debug output for this category; until then the same call produced nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("quillmere.dev.debug=true"));
    AppLogger::log(QStringLiteral("Creating TagRepository"), QStringLiteral("RepositoryProviders"));
    AppLogger::error(QStringLiteral("Sync failed"), QStringLiteral("SyncEngine"),
                     {std::make_exception_ptr(NetworkException(QStringLiteral("Connection failed"))),
                      {},
                      QStringLiteral("#0 main"),
                      {}});
    // Filter rules and handler are process-wide, so both are put back before the final check. The
    // earlier check is an EXPECT, which does not return, so this is reached even if it fails.
    QLoggingCategory::setFilterRules({});
    qInstallMessageHandler(previous);

    // An error arrives as one message with line breaks: text, then error, then stack trace,
    // without the console's "ERROR:".
    EXPECT_EQ(g_devLines, (QStringList{QStringLiteral("[RepositoryProviders] Creating TagRepository"),
                                       QStringLiteral("[SyncEngine] Sync failed\nerror: NetworkException: "
                                                      "Connection failed\n#0 main")}));
}
