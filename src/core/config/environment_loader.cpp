/*
 * Chooses the base environment, then lays process variables over it for a develop build.
 * loadBase() tries the asset and falls back to the define table, and its result tells which one
 * was used. The returned origin does not change when overrides are applied.
 */
#include "core/config/environment_loader.h"

#include "core/config/app_environment.h"
#include "core/utils/app_logger.h"

#include <QFile>
#include <QHash>

namespace qm {

namespace {

EnvironmentOrigin loadBase(const EnvironmentSources& sources, AppEnvironment& env) {
    // Needed because the define table's error is thrown before env.load() is reached; without
    // this, values of an earlier run would survive a failed start.
    env.clear();
    QFile file(sources.assetPath);
    // The flavour is tested first, so for another flavour the asset is not even opened.
    if (sources.defines.isDevelopFlavour() && !sources.assetPath.isEmpty() &&
        file.open(QIODevice::ReadOnly)) {
        try {
            env.load(QString::fromUtf8(file.readAll()));
            return EnvironmentOrigin::Asset;
        } catch (const ConfigurationError&) {
            // An empty asset counts as missing.
        }
    }
    bootstrapExtensionEnvFromDefines(sources.defines, env);
    return EnvironmentOrigin::Defines;
}

} // namespace

QString EnvironmentSources::defaultAssetPath() {
    return QStringLiteral(":/qt/qml/Quillmere/assets/.env.develop");
}

QString EnvironmentSources::systemVariable(const QString& name) {
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QStringList processOverridableKeys() {
    return {QStringLiteral("SUPABASE_URL"), QStringLiteral("SUPABASE_ANON_KEY"), QStringLiteral("API_BASE_URL"),
            QStringLiteral("QM_API_KEY")};
}

EnvironmentOrigin loadEnvironment(const EnvironmentSources& sources, AppEnvironment& env) {
    const EnvironmentOrigin origin = loadBase(sources, env);
    if (!sources.defines.isDevelopFlavour() || !sources.processVariable)
        return origin;
    QHash<QString, QString> given;
    QStringList names;
    for (const QString& key : processOverridableKeys()) {
        // The prefixed name is tried first and the first non-blank value wins. With
        // QM_ENV_API_BASE_URL blank and API_BASE_URL set, the second is taken and logged under
        // that name.
        for (const QString& name : {QStringLiteral("QM_ENV_") + key, key}) {
            const QString value = sources.processVariable(name).trimmed();
            if (value.isEmpty())
                continue;
            given.insert(key, value);
            names << name;
            break;
        }
    }
    if (!given.isEmpty()) {
        // Has to follow loadBase(): overrides need a loaded environment, and load() would clear
        // them.
        env.applyOverrides(given);
        // The names only: keys are secrets in general, and an address may carry credentials.
        AppLogger::log(QStringLiteral("Develop build: taken from the process environment: ") +
                           names.join(QStringLiteral(", ")),
                       QStringLiteral("Environment"));
    }
    return origin;
}

} // namespace qm
