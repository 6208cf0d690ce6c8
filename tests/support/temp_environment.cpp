#include "support/temp_environment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qmtest {

namespace {
std::unique_ptr<QTemporaryDir> g_dir;
QString g_baseTemp; // the machine's temporary folder, read once before any test moves TMPDIR
bool g_keptForSuite = false; // the root stays for the rest of the running suite

// A fresh temporary root with HOME and XDG_* folders in it, the process's environment pointing there.
void makeTempRoot() {
    g_dir = std::make_unique<QTemporaryDir>(g_baseTemp + QStringLiteral("/qm-test-XXXXXX"));
    const QString root = g_dir->path();
    const auto set = [&](const char* name, const char* sub) {
        const QString path = root + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    };
    set("HOME", "home");
    set("XDG_DATA_HOME", "home/.local/share");
    set("XDG_CONFIG_HOME", "home/.config");
    set("XDG_CACHE_HOME", "home/.cache");
    set("XDG_STATE_HOME", "home/.local/state");
    set("XDG_RUNTIME_DIR", "runtime");
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set("TMPDIR", "tmp");
}

class TempEnvironmentListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (g_keptForSuite && g_dir)
            return;
        makeTempRoot();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!g_keptForSuite)
            g_dir.reset();
    }
    // After the suite's TearDownTestSuite, which ends what it shared.
    void OnTestSuiteEnd(const ::testing::TestSuite&) override {
        g_keptForSuite = false;
        g_dir.reset();
    }
};
} // namespace

void installTempEnvironmentListener() {
    g_baseTemp = QDir::tempPath();
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempEnvironmentListener);
}

void keepTempRootForSuite() {
    g_keptForSuite = true;
    if (!g_dir)
        makeTempRoot();
}

QString tempRoot() { return g_dir ? g_dir->path() : QString(); }

} // namespace qmtest
