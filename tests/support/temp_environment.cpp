#include "support/temp_environment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qmtest {

namespace {
std::unique_ptr<QTemporaryDir> g_dir;
QString g_baseTemp; // the machine's temporary folder, read once before any test moves TMPDIR

class TempEnvironmentListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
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
    void OnTestEnd(const ::testing::TestInfo&) override { g_dir.reset(); }
};
} // namespace

void installTempEnvironmentListener() {
    g_baseTemp = QDir::tempPath();
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempEnvironmentListener);
}

QString tempRoot() { return g_dir ? g_dir->path() : QString(); }

} // namespace qmtest
