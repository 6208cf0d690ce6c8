#pragma once

#include "core/config/define_table.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace qm {

class AppEnvironment;

// Where the environment comes from: the develop asset first, the define table when the asset fails. The
// define table's flavour decides: a build of any other flavour never reads the develop asset, so that its
// values (and the diagnostic log that the develop flavour turns on) cannot reach a production build.
struct EnvironmentSources {
    QString assetPath = defaultAssetPath();
    DefineTable defines = DefineTable::builtIn();
    // A variable of the process environment, empty when unset. Only a develop define table asks it.
    std::function<QString(const QString&)> processVariable = systemVariable;

    // ".env.develop" in the application library's resources.
    static QString defaultAssetPath();
    static QString systemVariable(const QString& name);
};

enum class EnvironmentOrigin { Asset, Defines };

// The keys a develop build takes from its process environment, as "QM_ENV_<KEY>" or "<KEY>" (in that order):
// the backends' addresses and keys, so that a develop build reaches a backend on other ports without a
// rebuild.
QStringList processOverridableKeys();

// Loads the environment: for a develop define table, the asset when it can be read and holds entries; else,
// and for every other flavour, the define table. Throws the define table's ConfigurationError when both fail.
// A develop define table then lays the non-blank process values of processOverridableKeys() over it; every
// other flavour keeps its built-in values whatever the process environment says.
EnvironmentOrigin loadEnvironment(const EnvironmentSources& sources, AppEnvironment& env);

} // namespace qm
