/*
 * Checks that preferences written with typed setters are read back from the file by a second
 * store, and that the application's directories lie under the test's temporary root. Reading a key
 * with the getter of another type gives nullopt rather than a converted value.
 */
#include "core/storage/preference_store.h"
#include "core/utils/app_paths.h"
#include "support/temp_environment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qm;

TEST(SettingsPreferenceStore, TypedValuesSurviveReopenAndTypesDoNotMix) {
    const QString file = qmtest::tempRoot() + QStringLiteral("/prefs.ini");
    {
        SettingsPreferenceStore store(file);
        store.setString(QStringLiteral("themeMode"), QStringLiteral("dark"));
        store.setInt(QStringLiteral("shareBehaviour"), 0);
        store.setBool(QStringLiteral("flag"), true);
        store.setStringList(QStringLiteral("title_user_set_ids"), {QStringLiteral("a"), QStringLiteral("b")});
        store.sync();
    }
    // The first store has been synced and destroyed by now, so what this one returns has to come
    // from the file.
    SettingsPreferenceStore store(file);
    EXPECT_EQ(store.getString(QStringLiteral("themeMode")), QStringLiteral("dark"));
    // A stored 0 must stay distinct from a missing key, which would give nullopt.
    EXPECT_EQ(store.getInt(QStringLiteral("shareBehaviour")), 0);
    EXPECT_EQ(store.getBool(QStringLiteral("flag")), true);
    EXPECT_EQ(store.getStringList(QStringLiteral("title_user_set_ids")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(store.getInt(QStringLiteral("themeMode")), std::nullopt);
    EXPECT_EQ(store.getBool(QStringLiteral("themeMode")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("missing")), std::nullopt);
    store.remove(QStringLiteral("themeMode"));
    EXPECT_FALSE(store.containsKey(QStringLiteral("themeMode")));
}

TEST(AppPaths, TemporaryDirIsPrivateAndInsideTheUserCache) {
    const QString dir = AppPaths::temporaryDir();
    EXPECT_TRUE(dir.startsWith(qmtest::tempRoot()));
    // The mask keeps the read and write bits for others and the read bit for the group; none of
    // them may be set.
    EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
              QFileDevice::Permissions());
    EXPECT_TRUE(
        AppPaths::documentsDir().startsWith(qmtest::tempRoot() + QStringLiteral("/home/.local/share")));
}
