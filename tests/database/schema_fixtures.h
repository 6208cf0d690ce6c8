#pragma once

#include <QString>

namespace qmtest {

// The version-21 schema written out by hand as plain SQL, to compare the application's files against.
QString referenceSchemaV21();

// A file as the application of `version` (1..20) created it, with its tables in that version's form.
QString schemaAtVersion(int version);

} // namespace qmtest
