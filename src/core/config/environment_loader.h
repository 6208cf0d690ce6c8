#pragma once

#include "core/config/define_table.h"

#include <QString>

namespace qm {

class AppEnvironment;

// Where the environment comes from: the flavour's asset first, the define table when the asset fails.
struct EnvironmentSources {
    QString assetPath = defaultAssetPath();
    DefineTable defines = DefineTable::builtIn();

    // ".env.develop" in the application library's resources.
    static QString defaultAssetPath();
};

enum class EnvironmentOrigin { Asset, Defines };

// Loads the environment: the asset when it can be read and holds entries, else the define table.
// Throws the define table's ConfigurationError when both fail.
EnvironmentOrigin loadEnvironment(const EnvironmentSources& sources, AppEnvironment& env);

} // namespace qm
