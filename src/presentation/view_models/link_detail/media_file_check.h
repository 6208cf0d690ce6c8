#pragma once

#include <QString>
#include <QStringList>

namespace qm {

enum class MediaKind { image, document };

enum class MediaFileCheck {
    ok,
    outside,     // not inside the application's media or documents folders
    missing,     // no such file
    empty,       // a file of 0 bytes
    undecodable, // an image that cannot be decoded
};

// Whether a resolved media file may be shown or handed to the system viewer: it lies (with links
// resolved) inside one of `roots`, exists, is not empty, and an image decodes.
MediaFileCheck inspectMediaFile(const QString& path, const QStringList& roots, MediaKind kind);

} // namespace qm
