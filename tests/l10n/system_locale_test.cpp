// Under a C or POSIX system locale, which names no language, the requests speak English until the user
// chooses a language: the content locale of the sync and link pages and the processing's "app_language".
// The system locale is read once per process, so the check runs in a child process under that locale.

#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "presentation/providers/process_app_language.h"
#include "support/child_environment.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(SystemLocaleChild, DISABLED_RequestsSpeakTheSystemLanguage) {
    const QString expected = qEnvironmentVariable("QM_EXPECTED_LANGUAGE");
    qm::SettingsPreferenceStore store(qmtest::tempRoot() + QStringLiteral("/locale.ini"));
    EXPECT_EQ(qm::readContentLocale(store), expected);
    EXPECT_EQ(qm::processAppLanguage(QStringLiteral("system")), expected);
    store.setString(QStringLiteral("app_language"), QStringLiteral("de"));
    EXPECT_EQ(qm::readContentLocale(store), QStringLiteral("de")) << "a chosen language wins";
    EXPECT_EQ(qm::processAppLanguage(QStringLiteral("de")), QStringLiteral("de"));
}

TEST(SystemLocale, ACOrPosixLocaleSpeaksEnglish) {
    struct Case {
        const char* locale;
        const char* expected;
    };
    for (const Case& c : {Case{"C", "en"}, Case{"POSIX", "en"}, Case{"C.UTF-8", "en"}, Case{"pt_BR.UTF-8", "pt"},
                          Case{"fr_FR.UTF-8", "fr"}}) {
        SCOPED_TRACE(c.locale);
        QProcess child;
        QProcessEnvironment env = qmtest::childTestEnvironment();
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.locale));
        env.insert(QStringLiteral("QM_EXPECTED_LANGUAGE"), QString::fromLatin1(c.expected));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SystemLocaleChild.DISABLED_RequestsSpeakTheSystemLanguage"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    }
}

} // namespace
