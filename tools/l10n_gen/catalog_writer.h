#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace qm::l10ngen {

struct CatalogSet;

// The C++ sources of a checked catalogue: file name (relative to the output folder) → contents.
QMap<QString, QByteArray> generateSources(const CatalogSet& set);

} // namespace qm::l10ngen
