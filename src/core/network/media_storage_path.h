#pragma once

#include <QString>

namespace qm::media_storage_path {

// The storage path as it goes into a request URL: every segment percent-encoded on its own, joined with
// "/". A path that could address anything but the file it names (empty, an empty, "." or ".." segment, or a
// "?" or "#") throws ValidationException "Invalid storage path", before any request is made.
QString encodedForUrl(const QString& storagePath);

} // namespace qm::media_storage_path
