#include "core/config/environment_loader.h"

#include "core/config/app_environment.h"

#include <QFile>

namespace qm {

QString EnvironmentSources::defaultAssetPath() {
    return QStringLiteral(":/qt/qml/Quillmere/assets/.env.develop");
}

EnvironmentOrigin loadEnvironment(const EnvironmentSources& sources, AppEnvironment& env) {
    env.clear();
    QFile file(sources.assetPath);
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

} // namespace qm
