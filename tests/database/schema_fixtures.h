#pragma once

#include <QString>

namespace qmtest {

// The current schema (AppDatabase::kSchemaVersion) written out by hand as plain SQL, to compare the
// application's files against.
QString referenceSchema();

// A file as the application of `version` (1..21) created it, with its tables in that version's form.
QString schemaAtVersion(int version);

} // namespace qmtest
