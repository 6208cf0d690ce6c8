#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace qm {

// Deletes the files that links' stored media paths name, inside the application's "media" and "documents"
// folders under `documents` only: a path that leads elsewhere is left alone and logged, as is a file that
// cannot be deleted. Returns how many files were deleted.
QCoro::Task<int> deleteStoredMediaFiles(QString documents, QStringList storedPaths, QString logTag);

} // namespace qm
