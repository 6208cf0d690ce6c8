#pragma once

#include "core/config/define_table.h"

#include <QString>

namespace qm {

class AppEnvironment;

// Where the environment comes from: the develop asset first, the define table when the asset fails. The
// define table's flavour decides: a build of any other flavour never reads the develop asset, so that its
// values (and the diagnostic log that the develop flavour turns on) cannot reach a production build.
struct EnvironmentSources {
    QString assetPath = defaultAssetPath();
    DefineTable defines = DefineTable::builtIn();

    // ".env.develop" in the application library's resources.
    static QString defaultAssetPath();
};

enum class EnvironmentOrigin { Asset, Defines };

// Loads the environment: for a develop define table, the asset when it can be read and holds entries; else,
// and for every other flavour, the define table. Throws the define table's ConfigurationError when both fail.
EnvironmentOrigin loadEnvironment(const EnvironmentSources& sources, AppEnvironment& env);

} // namespace qm
