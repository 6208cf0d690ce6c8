/*
 * Loads environment text from an asset file or from a table of key/value entries into the one
 * AppEnvironment store, then checks what AppFlavor and the other readers make of it. Assets are
 * real files under a temporary root, so file reading is covered along with parsing. The store is
 * shared by the whole process: the fixture clears it after a test, and tests that loop over inputs
 * clear or reload it between rounds. Expectations about built-in values are read from
 * DefineTable::builtIn() instead of being spelled out, because they depend on the build.
 */
#include "core/config/app_environment.h"
#include "core/config/app_flavor.h"
#include "core/config/define_table.h"
#include "core/config/environment_loader.h"
#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/processing_api_client.h"

#include "support/temp_environment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// The local QFile flushes and closes when it goes out of scope, so the content is on disk before a
// caller hands the returned path to loadEnvironment. WriteOnly truncates, so reusing a name
// replaces the earlier content.
QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = qmtest::tempRoot() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

DefineTable table(QList<DefineTable::Entry> entries) {
    return DefineTable(std::move(entries));
}

class EnvironmentTest : public ::testing::Test {
protected:
    // Returns the store to its unloaded state, even when an ASSERT ended the test body early.
    // ReadingBeforeLoadIsAnErrorOfTheStore does no clearing of its own and depends on this.
    void TearDown() override { AppEnvironment::instance().clear(); }
};

TEST_F(EnvironmentTest, ParsesCommentsExportsQuotesAndSkipsJunk) {
    // The value starts after the first '=', so "URL=a=b" gives "a=b". The export prefix, the
    // carriage return and the surrounding quotes are not part of what is stored.
    const auto values =
        AppEnvironment::parse(QStringLiteral("# comment\n\nexport APP_ENV=production\r\nAPP_NAME=\"Quill "
                                             "Mere\"\nEMPTY=\nnot a line\n=novalue\nURL=a=b\n"));
    EXPECT_EQ(values.value("APP_ENV"), "production");
    EXPECT_EQ(values.value("APP_NAME"), "Quill Mere");
    EXPECT_TRUE(values.contains("EMPTY"));
    EXPECT_EQ(values.value("EMPTY"), "");
    EXPECT_EQ(values.value("URL"), "a=b");
    // Four of the eight lines survive. The comment, the blank line, the line without '=' and the
    // line with an empty key add nothing, while EMPTY counts because it has a key.
    EXPECT_EQ(values.size(), 4);
}

TEST_F(EnvironmentTest, AssetPresentMeansTheDefineTableIsNeverRead) {
    const QString asset = writeFile("env", "APP_NAME=From asset\n");
    // The sources are not merged: API_BASE_URL exists only in the table and must be absent
    // afterwards, which the exact key list proves.
    const EnvironmentOrigin origin =
        loadEnvironment({asset, table({{"APP_NAME", "From defines"}, {"API_BASE_URL", "http://x"}})},
                        AppEnvironment::instance());
    EXPECT_EQ(origin, EnvironmentOrigin::Asset);
    EXPECT_EQ(AppEnvironment::instance().values().keys(), QStringList{"APP_NAME"});
    EXPECT_EQ(AppFlavor::appName(), "From asset");
}

TEST_F(EnvironmentTest, MissingOrEmptyAssetFallsBackToTheNonEmptyDefines) {
    // Two ways for an asset to yield no values: a path that does not exist, and a file holding
    // only blanks and a comment.
    for (const QString& asset : {qmtest::tempRoot() + "/missing", writeFile("empty", "  \n# nothing\n")}) {
        // Loaded first so that the key list below also proves that loadEnvironment replaces the
        // store's content instead of adding to it.
        AppEnvironment::instance().load("STALE=1");
        const EnvironmentOrigin origin = loadEnvironment(
            {asset, table({{"APP_ENV", "develop"}, {"QM_API_KEY", ""}, {"APP_NAME", "Defines"}})},
            AppEnvironment::instance());
        EXPECT_EQ(origin, EnvironmentOrigin::Defines);
        // QM_API_KEY is empty in the table and so is dropped, leaving two keys. Sorting keeps the
        // comparison independent of the order in which the store returns them.
        auto keys = AppEnvironment::instance().values().keys();
        keys.sort();
        EXPECT_EQ(keys, (QStringList{"APP_ENV", "APP_NAME"})) << asset.toStdString();
    }
}

TEST_F(EnvironmentTest, NoAssetAndAnEmptyDefineTableFailsAndLeavesNothingLoaded) {
    try {
        // A table whose only entry has an empty value counts as having no defines, so neither
        // source can supply anything.
        loadEnvironment({QString(), table({{"APP_ENV", ""}})}, AppEnvironment::instance());
        FAIL() << "expected a failure";
    } catch (const ConfigurationError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Compile-time env is empty."));
    }
    EXPECT_FALSE(AppEnvironment::instance().isLoaded());
}

TEST_F(EnvironmentTest, ReadingBeforeLoadIsAnErrorOfTheStore) {
    // The store is strict about being unloaded, whereas the AppFlavor getters fall back to
    // defaults in that state, as the first row of FlavourGetters shows.
    EXPECT_THROW(AppEnvironment::instance().find("APP_ENV"), std::logic_error);
}

TEST_F(EnvironmentTest, FlavourGetters) {
    struct Row {
        const char* env; // null: unloaded
        QString environment, label, appName;
        bool production;
    };
    // Only "production" switches the label and the production flag. Staging keeps its own
    // environment name but is still labelled DEV and reported as development.
    const Row rows[] = {
        {nullptr, "develop", "DEV", "Quillmere", false},
        {"APP_ENV=production\nAPP_NAME=Q", "production", "PROD", "Q", true},
        {"APP_ENV=staging", "staging", "DEV", "Quillmere", false},
        {"APP_NAME=", "develop", "DEV", "", false}, // present but empty yields the empty text
    };
    for (const Row& row : rows) {
        // Without this the null row could see values of an earlier test or row instead of an
        // unloaded store.
        AppEnvironment::instance().clear();
        if (row.env)
            AppEnvironment::instance().load(QString::fromUtf8(row.env));
        EXPECT_EQ(AppFlavor::environment(), row.environment) << row.env;
        EXPECT_EQ(AppFlavor::isProduction(), row.production);
        EXPECT_EQ(AppFlavor::isDevelopment(), !row.production);
        EXPECT_EQ(AppFlavor::environmentLabel(), row.label);
        EXPECT_EQ(AppFlavor::appName(), row.appName);
        // The callback scheme does not come from the loaded text: production has a fixed
        // identifier, and the other rows take theirs from the built-in table, even when nothing is
        // loaded.
        const QString scheme = row.production ? DefineTable::productionBundleIdentifier()
                                              : DefineTable::builtIn().value("APP_BUNDLE_IDENTIFIER_MACOS");
        EXPECT_EQ(AppFlavor::authCallbackUrl(), scheme + "://login-callback");
    }
}

TEST_F(EnvironmentTest, BuiltInValuesIgnoreTheLoadedEnvironment) {
    AppEnvironment::instance().load("SUPABASE_URL=https://elsewhere\nAPI_BASE_URL=https://elsewhere");
    EXPECT_EQ(AppFlavor::supabaseUrl(), DefineTable::builtIn().value("SUPABASE_URL"));
    EXPECT_EQ(AppFlavor::apiBaseUrl(), DefineTable::builtIn().value("API_BASE_URL"));
}

// A develop build reaches backends on other ports without a rebuild: the process environment gives the
// backends' addresses and keys, as QM_ENV_<KEY> before <KEY>; blank values and every other key are not
// taken. A build of any other flavour keeps what it was built with.
TEST_F(EnvironmentTest, ADevelopBuildTakesTheBackendsAddressesAndKeysFromTheProcessEnvironment) {
    // SUPABASE_URL is given both ways, so port 15432 must win over port 1. API_BASE_URL must be
    // trimmed. QM_API_KEY is blank under both names, so the built key stays. APP_ENV, APP_NAME and
    // SENTRY_DSN are outside the accepted keys.
    const QHash<QString, QString> process{
        {"QM_ENV_SUPABASE_URL", "http://127.0.0.1:15432"}, {"SUPABASE_URL", "http://127.0.0.1:1"},
        {"SUPABASE_ANON_KEY", "moved-anon-key"},           {"API_BASE_URL", " http://127.0.0.1:18787 "},
        {"QM_ENV_QM_API_KEY", "  "},                       {"QM_API_KEY", ""},
        {"QM_ENV_APP_ENV", "production"},                  {"APP_NAME", "From the process"},
        {"QM_ENV_SENTRY_DSN", "https://0123@ingest.example/1"}};
    // QHash::value gives an empty string for an unknown name, so the loader sees an unset variable
    // and an empty one alike.
    const auto lookup = [process](const QString& name) { return process.value(name); };
    const QList<DefineTable::Entry> built = {{"APP_NAME", "Built"},
                                             {"API_BASE_URL", "http://127.0.0.1:8787"},
                                             {"QM_API_KEY", "built-key"}};
    // Holds the same values as the table, so both rounds of the loop share their expectations. It
    // has no APP_ENV, and the "develop" expected in the asset round equals the getter's default.
    const QString asset = writeFile("develop.env", "APP_NAME=Built\nAPI_BASE_URL=http://127.0.0.1:8787\n"
                                                   "QM_API_KEY=built-key\n");
    AppEnvironment& env = AppEnvironment::instance();
    // From the asset, and from the define table when there is none.
    for (const QString& path : {asset, QString()}) {
        SCOPED_TRACE(path.toStdString());
        QList<DefineTable::Entry> develop = built;
        develop.prepend({"APP_ENV", "develop"});
        loadEnvironment({path, table(develop), lookup}, env);
        EXPECT_EQ(AppFlavor::supabaseUrl(), "http://127.0.0.1:15432");
        EXPECT_EQ(AppFlavor::supabaseAnonKey(), "moved-anon-key");
        EXPECT_EQ(AppFlavor::apiBaseUrl(), "http://127.0.0.1:18787");
        // The processing client and the about page read the loaded environment.
        EXPECT_EQ(env.find("API_BASE_URL"), "http://127.0.0.1:18787");
        // The client configuration appends "/api/v1" to the address, so the replaced port has to
        // reach it through the store.
        EXPECT_EQ(ProcessingApiConfig::fromEnvironment(env).baseUrl, "http://127.0.0.1:18787/api/v1");
        EXPECT_EQ(ProcessingApiConfig::fromEnvironment(env).apiKey, "built-key");
        EXPECT_EQ(AppFlavor::environment(), "develop");
        EXPECT_EQ(AppFlavor::appName(), "Built");
        EXPECT_EQ(AppFlavor::sentryDsn(), DefineTable::builtIn().value("SENTRY_DSN"));
    }

    QList<DefineTable::Entry> production = built;
    production.prepend({"APP_ENV", "production"});
    // The asset path is passed again but a production table bypasses it, and the lookup is ignored
    // too. Port 8787 therefore comes from the table, and the getters return to the built-in values
    // after the develop rounds had replaced them.
    loadEnvironment({asset, table(production), lookup}, env);
    EXPECT_EQ(AppFlavor::supabaseUrl(), DefineTable::builtIn().value("SUPABASE_URL"));
    EXPECT_EQ(AppFlavor::supabaseAnonKey(), DefineTable::builtIn().value("SUPABASE_ANON_KEY"));
    EXPECT_EQ(AppFlavor::apiBaseUrl(), DefineTable::builtIn().value("API_BASE_URL"));
    EXPECT_EQ(env.find("API_BASE_URL"), "http://127.0.0.1:8787");
    EXPECT_EQ(env.find("QM_API_KEY"), "built-key");
    EXPECT_EQ(AppFlavor::environment(), "production");

    // A store loaded again holds nothing of an earlier run's process values.
    env.load("APP_ENV=develop");
    EXPECT_EQ(AppFlavor::apiBaseUrl(), DefineTable::builtIn().value("API_BASE_URL"));
}

TEST_F(EnvironmentTest, BuiltInTableHasTheFourteenKeysAndLoopbackDevelopDefaults) {
    const auto& entries = DefineTable::builtIn().entries();
    // Fatal on a mismatch, because first() and last() below need a list that is not empty.
    ASSERT_EQ(entries.size(), 14);
    EXPECT_EQ(entries.first().first, "APP_ENV");
    EXPECT_EQ(entries.last().first, "APP_GROUP_ID");
    // A develop build must start offline as a guest: its backends are on this machine.
    if (DefineTable::builtIn().value("APP_ENV") == "develop") {
        EXPECT_TRUE(AppFlavor::supabaseUrl().startsWith("http://127.0.0.1:"));
        EXPECT_TRUE(AppFlavor::apiBaseUrl().startsWith("http://127.0.0.1:"));
        EXPECT_FALSE(AppFlavor::supabaseAnonKey().isEmpty());
    }
}

TEST_F(EnvironmentTest, AProductionDefineTableNeverReadsTheDevelopAsset) {
    // Both values differ from the tables below, so reading this file by mistake would show in the
    // flavour and in the name.
    const QString asset = writeFile(".env.develop", "APP_ENV=develop\nAPP_NAME=Quillmere Dev\n");
    for (const QString& flavour : {QStringLiteral("production"), QStringLiteral("staging")}) {
        SCOPED_TRACE(flavour.toStdString());
        const EnvironmentOrigin origin = loadEnvironment(
            {asset, table({{"APP_ENV", flavour}, {"APP_NAME", "Quillmere"}})}, AppEnvironment::instance());
        EXPECT_EQ(origin, EnvironmentOrigin::Defines);
        // Staging is not production, yet it skips the asset as well: what decides is whether the
        // table is of the develop flavour.
        EXPECT_EQ(AppFlavor::environment(), flavour);
        EXPECT_EQ(AppFlavor::isProduction(), flavour == "production");
        EXPECT_EQ(AppFlavor::appName(), "Quillmere");
        // The develop flavour's diagnostic log writes saved addresses and titles to disk.
        EXPECT_FALSE(LocalDevDiagLog::isEnabled());
    }

    // The same asset is the environment of a develop table, and of one that leaves APP_ENV empty.
    for (const QString& flavour : {QStringLiteral("develop"), QString()}) {
        EXPECT_EQ(loadEnvironment({asset, table({{"APP_ENV", flavour}, {"APP_NAME", "Defines"}})},
                                  AppEnvironment::instance()),
                  EnvironmentOrigin::Asset);
        EXPECT_EQ(AppFlavor::appName(), "Quillmere Dev");
    }
}

TEST_F(EnvironmentTest, TheDevelopAssetShipsOnlyInDevelopBuilds) {
    QFile asset(EnvironmentSources::defaultAssetPath());
    // Checked in both directions: a develop build must have the asset and any other build must
    // not. Where it is absent, open() fails and the content check is skipped.
    EXPECT_EQ(asset.exists(), DefineTable::builtIn().isDevelopFlavour());
    if (asset.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(AppEnvironment::parse(QString::fromUtf8(asset.readAll())).value("APP_ENV"), "develop");
    }
}

} // namespace
