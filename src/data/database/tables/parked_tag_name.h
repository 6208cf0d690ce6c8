#pragma once

#include <QString>

namespace qm {

// Tag names are unique per workspace. While the sync writes a pulled name that a stored tag still holds,
// that tag stands aside under a name of its own until the server's row or delete for it arrives; a failed
// run can leave it so until the next one. No person gave that name, so the lists people read leave such a
// tag out.
inline QString parkedTagName(const QString& tagId) {
    return QStringLiteral("\u0001parked:") + tagId;
}

// A condition on a row of `tags` (unaliased): it is not standing aside. Parked names alone begin with
// the control character U+0001, which a typed name never holds.
inline QString tagNameNotParked() {
    return QStringLiteral("substr(name, 1, 1) <> char(1)");
}

} // namespace qm
