/*
 * Holds the settings compiled into the library and turns them into dotenv text.
 * bootstrapExtensionEnvFromDefines() passes that text to AppEnvironment::load(), so compiled
 * values go through the same parser as the asset file. Entries stay in a list, which keeps their
 * order in the text.
 */
#include "core/config/define_table.h"

#include "core/config/app_environment.h"

namespace qm {

// Built once, on the first call. Each QM_DEFINE_ macro must expand to a string literal, possibly
// an empty one, or QStringLiteral does not compile.
const DefineTable& DefineTable::builtIn() {
    static const DefineTable table({
        {QStringLiteral("APP_ENV"), QStringLiteral(QM_DEFINE_APP_ENV)},
        {QStringLiteral("APP_NAME"), QStringLiteral(QM_DEFINE_APP_NAME)},
        {QStringLiteral("SUPABASE_URL"), QStringLiteral(QM_DEFINE_SUPABASE_URL)},
        {QStringLiteral("SUPABASE_ANON_KEY"), QStringLiteral(QM_DEFINE_SUPABASE_ANON_KEY)},
        {QStringLiteral("API_BASE_URL"), QStringLiteral(QM_DEFINE_API_BASE_URL)},
        {QStringLiteral("QM_API_KEY"), QStringLiteral(QM_DEFINE_QM_API_KEY)},
        {QStringLiteral("GOOGLE_WEB_CLIENT_ID"), QStringLiteral(QM_DEFINE_GOOGLE_WEB_CLIENT_ID)},
        {QStringLiteral("GOOGLE_IOS_CLIENT_ID"), QStringLiteral(QM_DEFINE_GOOGLE_IOS_CLIENT_ID)},
        {QStringLiteral("APP_SERVICE_CALLBACK_URL"), QStringLiteral(QM_DEFINE_APP_SERVICE_CALLBACK_URL)},
        {QStringLiteral("SENTRY_DSN"), QStringLiteral(QM_DEFINE_SENTRY_DSN)},
        {QStringLiteral("APP_BUNDLE_IDENTIFIER_IOS"), QStringLiteral(QM_DEFINE_APP_BUNDLE_IDENTIFIER_IOS)},
        {QStringLiteral("APP_BUNDLE_IDENTIFIER_ANDROID"),
         QStringLiteral(QM_DEFINE_APP_BUNDLE_IDENTIFIER_ANDROID)},
        {QStringLiteral("APP_BUNDLE_IDENTIFIER_MACOS"),
         QStringLiteral(QM_DEFINE_APP_BUNDLE_IDENTIFIER_MACOS)},
        {QStringLiteral("APP_GROUP_ID"), QStringLiteral(QM_DEFINE_APP_GROUP_ID)},
    });
    return table;
}

QString DefineTable::productionBundleIdentifier() {
    return QStringLiteral(QM_PRODUCTION_BUNDLE_IDENTIFIER);
}

QStringList DefineTable::traceHosts() {
    return {QStringLiteral(QM_TRACE_HOST_PRODUCTION), QStringLiteral(QM_TRACE_HOST_INTEGRATION)};
}

// A linear search in which the first of two equal keys wins. An absent key and an empty value both
// give an empty string, so callers cannot tell them apart.
QString DefineTable::value(const QString& key) const {
    for (const Entry& e : m_entries) {
        if (e.first == key)
            return e.second;
    }
    return {};
}

bool DefineTable::isDevelopFlavour() const {
    const QString environment = value(QStringLiteral("APP_ENV"));
    return environment.isEmpty() || environment == QLatin1String("develop");
}

QString DefineTable::toEnvText() const {
    QString text;
    for (const Entry& e : m_entries) {
        // Leaving out empty values makes their keys absent from the environment, so a getter such
        // as AppFlavor::appName() uses its fallback. A table with only empty values gives an empty
        // text.
        if (!e.second.isEmpty())
            text += e.first + QLatin1Char('=') + e.second + QLatin1Char('\n');
    }
    return text;
}

void bootstrapExtensionEnvFromDefines(const DefineTable& table, AppEnvironment& env) {
    const QString text = table.toEnvText();
    // Tested before load() so that the error explains how to configure the build; load() would
    // throw only its general message.
    if (text.isEmpty()) {
        throw ConfigurationError(
            "Compile-time env is empty. Configure the build with the QM_ENV_<KEY> CMake cache variables "
            "(for example cmake -DQM_ENV_APP_ENV=develop), or add src/assets/.env.develop, and rebuild with "
            "./run.sh or ./test.sh.");
    }
    env.load(text);
}

} // namespace qm
