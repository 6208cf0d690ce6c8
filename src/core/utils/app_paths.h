#pragma once

#include <QString>

namespace qm {

// Where the application keeps its files; every component asks here instead of QStandardPaths.
//   documents   the library's data: "quillmere.db", "media/", "documents/"
//   support     application support data: "dev_diag/", "cloud-tts/"
//   temporary   a private per-user folder (mode 0700) for exports, optimised images and other scratch files
// On Linux the documents and support folders are both $XDG_DATA_HOME/<organisation>/<application>.
// Each accessor creates its folder when missing and throws StorageException when that fails.
class AppPaths {
public:
    static QString documentsDir();
    static QString supportDir();
    static QString temporaryDir();
    static QString cacheDir();

    // Creates `path` (and parents) with owner-only permissions, tightening an existing folder.
    static void ensurePrivateDir(const QString& path);
};

} // namespace qm
