/*
 * Answers questions about the running flavour from two sources. get() reads the loaded
 * environment, while builtIn() reads the compiled define table after looking for an override. The
 * second path works before the environment is loaded, because overrideOf() does not throw then.
 */
#include "core/config/app_flavor.h"

#include "core/config/app_environment.h"
#include "core/config/define_table.h"

namespace qm {

// The isLoaded() test is needed because find() throws before loading. The fallback replaces only
// an absent key: a line "APP_NAME=" in the asset gives an empty name, not the fallback.
QString AppFlavor::get(const QString& key, const QString& fallback) {
    const AppEnvironment& env = AppEnvironment::instance();
    if (!env.isLoaded())
        return fallback;
    return env.find(key).value_or(fallback);
}

QString AppFlavor::environment() {
    return get(QStringLiteral("APP_ENV"), QStringLiteral("develop"));
}
bool AppFlavor::isProduction() {
    return environment() == QLatin1String("production");
}
bool AppFlavor::isDevelopment() {
    // Every value other than exactly "production" counts as development, an unknown one included.
    return !isProduction();
}
QString AppFlavor::environmentLabel() {
    return isProduction() ? QStringLiteral("PROD") : QStringLiteral("DEV");
}
QString AppFlavor::appName() {
    return get(QStringLiteral("APP_NAME"), QStringLiteral("Quillmere"));
}

QString AppFlavor::authCallbackUrl() {
    const QString scheme = isProduction()
                               ? DefineTable::productionBundleIdentifier()
                               : DefineTable::builtIn().value(QStringLiteral("APP_BUNDLE_IDENTIFIER_MACOS"));
    return scheme + QStringLiteral("://login-callback");
}

QString AppFlavor::builtIn(const QString& key) {
    const AppEnvironment& env = AppEnvironment::instance();
    if (const std::optional<QString> given = env.overrideOf(key))
        return *given;
    return DefineTable::builtIn().value(key);
}

QString AppFlavor::supabaseUrl() {
    return builtIn(QStringLiteral("SUPABASE_URL"));
}
QString AppFlavor::supabaseAnonKey() {
    return builtIn(QStringLiteral("SUPABASE_ANON_KEY"));
}
QString AppFlavor::apiBaseUrl() {
    return builtIn(QStringLiteral("API_BASE_URL"));
}
QString AppFlavor::sentryDsn() {
    return DefineTable::builtIn().value(QStringLiteral("SENTRY_DSN"));
}

} // namespace qm
