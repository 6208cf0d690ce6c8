/*
 * Checks the container that makes the application's services and the shell that starts the
 * application with them. The first tests use the container directly: a service is made once, a
 * failing provider is reported, and disposal closes the database once. The shell tests pass in
 * hooks for the clock, environment, preferences, backend and database, then run the start-up to
 * Ready or to Failed with a named phase. Theme, language and environment are process-wide, so
 * tests set them before use or put them back. The last tests swap the fake database for the real
 * one and inspect the file on disk.
 */
#include "log_capture.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/app_shell.h"
#include "app/database_opener.h"
#include "app/router.h"
#include "app/theme/theme.h"
#include "core/config/app_environment.h"
#include "core/errors/app_exception.h"
#include "core/errors/programming_error.h"
#include "core/routing/auth_state_source.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_paths.h"
#include "core/utils/display_text.h"
#include "data/database/app_database.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/display_preferences.h"

#include "fakes/in_memory_secure_storage.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// Kept outside the fake database because the container owns that object: the counts can still be
// read after the container has released it.
struct DatabaseLog {
    int opens = 0;
    int closes = 0;
    bool failOpen = false;
};

class FakeDatabase final : public DatabaseOpener {
public:
    explicit FakeDatabase(DatabaseLog& log) : m_log(log) {}
    QCoro::Task<void> open() override {
        // Counted before the failure is thrown, so `opens` includes failed attempts.
        ++m_log.opens;
        if (m_log.failOpen)
            throw DatabaseException(QStringLiteral("Failed to open database"));
        co_return;
    }
    QCoro::Task<void> close() override {
        ++m_log.closes;
        co_return;
    }

private:
    DatabaseLog& m_log;
};

QString prefsPath() {
    return qmtest::tempRoot() + "/prefs.ini";
}

// A new store over the same file on each call, so values that a test writes beforehand are found
// by the shell it starts later.
std::shared_ptr<PreferenceStore> prefs() {
    return std::make_shared<SettingsPreferenceStore>(prefsPath());
}

TEST(AppContainer, KeepsOneOfEachAndReportsFailingProviders) {
    qmtest::LogCapture log;
    AppContainer container({.preferences = prefs(), .secureStorage = std::make_shared<qmtest::InMemorySecureStorage>()});
    EXPECT_EQ(&container.router(), &container.router());
    // The router is asked for twice above, yet its creation is logged once.
    EXPECT_EQ(log.count("Creating Router"), 1);
    EXPECT_EQ(&container.authState(), &container.authState());
    EXPECT_FALSE(container.authState().isAuthenticated()); // the guest

    // Without a preference store there is nothing to fall back on: the request throws, and the
    // failure is logged under the provider's name.
    AppContainer bare;
    EXPECT_THROW(bare.preferences(), ProgrammingError);
    EXPECT_TRUE(log.contains("[AppContainer] ERROR: Provider FAILED: PreferenceStore"));
}

TEST(AppContainer, ObserverSeesAProviderThatThrows) {
    QStringList failed;
    AppContainer container(
        {.database = []() -> std::unique_ptr<DatabaseOpener> { throw std::runtime_error("boom"); }},
        [&](const QString& name, std::exception_ptr) { failed << name; });
    EXPECT_THROW(container.database(), std::runtime_error);
    EXPECT_EQ(failed, QStringList{"AppDatabase"});
}

TEST(AppContainer, MakesTheDatabaseOnceAndDisposeClosesItOnce) {
    qmtest::LogCapture log;
    DatabaseLog db;
    AppContainer container({.database = [&] { return std::make_unique<FakeDatabase>(db); }});
    ASSERT_NE(container.database(), nullptr);
    EXPECT_EQ(container.database(), container.database());
    EXPECT_EQ(log.count("[DatabaseProvider] Creating AppDatabase (production)"), 1);
    qmtest::runTask(container.dispose());
    // The second disposal finds nothing left to close, so both the close count and the log line
    // stay at one.
    qmtest::runTask(container.dispose());
    EXPECT_EQ(db.closes, 1);
    EXPECT_EQ(log.count("[DatabaseProvider] Closing AppDatabase"), 1);
}

class AppShellTest : public ::testing::Test {
protected:
    // The environment is shared by the whole process, and a loaded one would carry over into the
    // next test.
    void TearDown() override { AppEnvironment::instance().clear(); }

    // Everything the shell takes from outside, held in the test's own folder and members. The
    // lambdas capture the fixture, which outlives a shell declared in a test body.
    AppShell::Hooks hooks() {
        AppShell::Hooks h;
        h.clock = &clock;
        const QString asset = qmtest::tempRoot() + "/asset.env";
        // Closed and flushed when the function returns, which is before a shell reads it.
        QFile f(asset);
        f.open(QIODevice::WriteOnly);
        f.write("APP_ENV=test\nAPP_NAME=Shell test\n");
        h.environment = {asset, DefineTable()};
        h.openPreferences = []() -> QCoro::Task<std::shared_ptr<PreferenceStore>> { co_return prefs(); };
        h.initBackend = [this]() -> QCoro::Task<void> {
            // Read at each start-up, not when the hooks are made, so a test can let the first run
            // fail and the retry succeed.
            if (backendFails)
                throw NetworkException(QStringLiteral("backend down"));
            co_return;
        };
        // A new object each time a container asks, all counting into the same `db`.
        h.container.database = [this] { return std::make_unique<FakeDatabase>(db); };
        // The router reads the parked invite: never from the keychain of the machine running the tests.
        h.container.secureStorage = std::make_shared<qmtest::InMemorySecureStorage>();
        return h;
    }

    qmtest::FakeClock clock;
    DatabaseLog db;
    bool backendFails = false;
};

TEST_F(AppShellTest, FailureThenRetryShowsTheApplication) {
    backendFails = true;
    AppShell shell(hooks());
    QSignalSpy status(&shell, &AppShell::statusChanged);
    qmtest::runTask(shell.runStartup());
    EXPECT_EQ(shell.status(), AppShell::Status::Failed);
    EXPECT_EQ(shell.failurePhase(), "Supabase initialization");
    // The technical text has the exception's type in front, while the title and body below stay
    // general and name no cause.
    EXPECT_EQ(shell.failureError(), "NetworkException: backend down");
    EXPECT_EQ(shell.router(), nullptr);
    EXPECT_EQ(shell.failureTitle(), "Quillmere could not start");
    EXPECT_EQ(shell.failureBody(),
              "Something went wrong while starting the app. Your saved links are still on this device.");
    EXPECT_EQ(shell.retryLabel(), "Retry");

    backendFails = false;
    // The same shell is started again; the failed run does not have to be cleared first.
    qmtest::runTask(shell.runStartup());
    EXPECT_EQ(shell.status(), AppShell::Status::Ready);
    EXPECT_NE(shell.router(), nullptr);
    EXPECT_EQ(shell.appName(), "Shell test");
    // Two runs but one open: the backend comes before the database, so the failed run never
    // reached it.
    EXPECT_EQ(db.opens, 1);
    // One change to Failed and one to Ready; starting the retry does not signal a change.
    EXPECT_EQ(status.count(), 2);

    qmtest::runTask(shell.shutdown());
    EXPECT_EQ(db.closes, 1);
}

TEST_F(AppShellTest, ADatabaseThatCannotOpenShowsTheFailureScreenAndIsClosed) {
    db.failOpen = true;
    AppShell shell(hooks());
    qmtest::runTask(shell.runStartup());
    EXPECT_EQ(shell.status(), AppShell::Status::Failed);
    EXPECT_EQ(shell.failurePhase(), "database open");
    EXPECT_EQ(shell.failureError(), "DatabaseException: Failed to open database");
    EXPECT_EQ(db.closes, 1); // the failed run's services are released
}

TEST_F(AppShellTest, RetryWhileRunningIsIgnoredAndTheFailureStaysVisible) {
    // Captured by reference below, so assigning to it changes what the next start-up meets.
    enum { Fail, Hang } backend = Fail;
    AppShell::Hooks h = hooks();
    h.initBackend = [&]() -> QCoro::Task<void> {
        if (backend == Fail)
            throw NetworkException(QStringLiteral("backend down"));
        // Far longer than the shell's 30 s limit, so only that limit can end this step.
        co_await sleepFor(clock, std::chrono::hours(1));
    };
    AppShell shell(h);
    qmtest::runTask(shell.runStartup());
    ASSERT_EQ(shell.status(), AppShell::Status::Failed);

    backend = Hang;
    // Returns while the start-up is still hanging, so the running state can be looked at.
    shell.retry();
    ASSERT_TRUE(shell.isRunning());
    EXPECT_EQ(shell.status(), AppShell::Status::Failed); // the failure screen stays up meanwhile
    // Made after the first retry, so the "ignored" line can come only from the second.
    qmtest::LogCapture log;
    shell.retry();
    EXPECT_TRUE(log.contains("ignored"));

    // One second past the 30 s limit. The run has ended by the time advance() returns, with no
    // further wait.
    clock.advance(31s);
    EXPECT_FALSE(shell.isRunning());
    EXPECT_EQ(shell.status(), AppShell::Status::Failed);
    EXPECT_EQ(shell.failureError(), "Supabase.initialize exceeded 30s (network or plugin hang)");
}

TEST_F(AppShellTest, TheStoredThemeModeIsAppliedWhenTheApplicationIsReady) {
    const struct {
        // The number in the preferences, or none. 0, an unknown number such as 5 and a missing
        // value all give System.
        std::optional<int> stored;
        Theme::Mode mode;
    } rows[] = {{1, Theme::Mode::Light},
                {2, Theme::Mode::Dark},
                {0, Theme::Mode::System},
                {5, Theme::Mode::System},
                {std::nullopt, Theme::Mode::System}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored.value_or(-1));
        // Removes the previous row's value; the last row would otherwise read the 5 and not a
        // missing entry.
        QFile::remove(prefsPath());
        if (row.stored)
            SettingsPreferenceStore(prefsPath()).setInt("themeMode", *row.stored);
        // Starts from a mode other than the expected one, so a start-up that left the theme alone
        // would fail: the Dark row begins at Light, the others at Dark.
        Theme::instance().setMode(row.mode == Theme::Mode::Dark ? Theme::Mode::Light : Theme::Mode::Dark);
        AppShell shell(hooks());
        qmtest::runTask(shell.runStartup());
        ASSERT_EQ(shell.status(), AppShell::Status::Ready);
        EXPECT_EQ(Theme::instance().mode(), row.mode);
        qmtest::runTask(shell.shutdown());
    }
}

TEST_F(AppShellTest, AChangeOfTheDisplayPreferencesReachesTheThemeAndTheLanguage) {
    QFile::remove(prefsPath());
    SettingsPreferenceStore(prefsPath()).setString("app_language", "de");
    // Set to another language than the stored "de", so the check below proves that the start-up
    // changed it.
    L10n::instance().setLocale(QLocale(QLocale::English));
    AppShell shell(hooks());
    qmtest::runTask(shell.runStartup());
    ASSERT_EQ(shell.status(), AppShell::Status::Ready);
    EXPECT_EQ(L10n::instance().localeName(), "de"); // the stored choice, from the start

    DisplayPreferences& display = shell.container()->displayPreferences();
    display.setThemeMode(ThemeMode::Dark);
    EXPECT_EQ(Theme::instance().mode(), Theme::Mode::Dark);
    display.setThemeMode(ThemeMode::Light);
    EXPECT_EQ(Theme::instance().mode(), Theme::Mode::Light);
    display.setThemeMode(ThemeMode::System);
    EXPECT_EQ(Theme::instance().mode(), Theme::Mode::System);
    display.setLanguage(AppLanguage::fr);
    EXPECT_EQ(L10n::instance().localeName(), "fr");
    display.setLanguage(AppLanguage::zhHk);
    EXPECT_EQ(L10n::instance().localeName(), "zh_HK");
    // Back to the system's language.
    display.setLanguage(AppLanguage::system);
    // The expected name is worked out from this machine's own locale, so the test holds whatever
    // language the system uses.
    EXPECT_EQ(L10n::instance().localeName(),
              L10n(AppShell::interfaceLocaleFor(deviceLocale())).localeName());
    qmtest::runTask(shell.shutdown());
    // The language is process-wide, and other tests compare English texts.
    L10n::instance().setLocale(QLocale(QLocale::English));
}

TEST(AppShellLocale, TheInterfaceFollowsTheSystemAmongTheSupportedLocales) {
    const struct {
        const char* device;
        const char* catalogue;
    } rows[] = {
        {"de-CH", "de"}, {"zh-HK", "zh_HK"}, {"zh-Hant-TW", "zh"}, {"zh-CN", "zh"},
        {"pt-BR", "pt"}, {"ja-JP", "en"},    {"en-GB", "en"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        L10n::instance().setLocale(AppShell::interfaceLocaleFor(LocaleTag::fromTag(row.device)));
        EXPECT_EQ(L10n::instance().localeName(), row.catalogue);
    }
    L10n::instance().setLocale(QLocale(QLocale::English));
}

} // namespace

namespace {
QString databasePath() {
    return AppPaths::documentsDir() + QStringLiteral("/quillmere.db");
}
} // namespace

TEST_F(AppShellTest, TheRealDatabaseIsCreatedAtStartAndClosedAtQuit) {
    AppShell::Hooks h = hooks();
    h.container.database = [] { return AppDatabaseOpener::production(Clock::system()); };
    AppShell shell(h);
    qmtest::runTask(shell.runStartup());
    ASSERT_EQ(shell.status(), AppShell::Status::Ready) << shell.failureError().toStdString();
    ASSERT_NE(shell.container()->database()->appDatabase(), nullptr);
    qmtest::runTask(shell.shutdown());

    sqlite3* raw = nullptr;
    // Opened directly through SQLite after the shutdown, to look at the file itself. Read-only
    // mode does not create a missing file, so this fails if the start-up made none.
    ASSERT_EQ(sqlite3_open_v2(databasePath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // A new SQLite file has user_version 0 until it is set, so this value shows that the schema
    // step has recorded its version.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), qm::AppDatabase::kSchemaVersion);
    // Must come before the close: sqlite3_close refuses to close a connection that still has an
    // open statement.
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

TEST_F(AppShellTest, AFileThatIsNotADatabaseShowsTheFailureScreenAndIsLeftAsItWas) {
    const QByteArray garbage("this is not a database, it is someone's notes\n");
    {
        // The inner block closes the file, so the text is on disk before the shell tries to open
        // it.
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    AppShell::Hooks h = hooks();
    h.container.database = [] { return AppDatabaseOpener::production(Clock::system()); };
    AppShell shell(h);
    qmtest::runTask(shell.runStartup());
    EXPECT_EQ(shell.status(), AppShell::Status::Failed);
    EXPECT_EQ(shell.failurePhase(), "database open");
    // Only the beginning is compared, since the cause is added after the colon.
    EXPECT_TRUE(shell.failureError().startsWith("DatabaseException: Failed to open database: "))
        << shell.failureError().toStdString();
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The user's bytes are unchanged: a failed open neither replaces the file with a new database
    // nor empties it.
    EXPECT_EQ(file.readAll(), garbage);
}
