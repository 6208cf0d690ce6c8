#pragma once

#include <QString>

#include <optional>

namespace qm {

// The name a saved file is shown by. The application stores every file under a generated name (a UUID and
// the extension), which means nothing to the user: the name the file had where it was picked or shared comes
// first; a file known only by its generated name is shown as the title with the file's extension; any other
// stored name is shown as it is. `storedPath` may be a relative or absolute path, or just the stored name.
QString attachmentDisplayName(const std::optional<QString>& originalName, const QString& storedPath,
                              const QString& title);

// Whether the last piece of the path is a name the application generated for a stored copy.
bool isGeneratedStoredName(const QString& storedPath);

} // namespace qm
