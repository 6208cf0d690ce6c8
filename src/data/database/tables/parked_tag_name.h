#pragma once

#include <QString>

#include <optional>

namespace qm {

// Tag names are unique per workspace. While the sync writes a pulled name that a stored tag still holds,
// that tag stands aside under a name of its own until the server's row or delete for it arrives; a failed
// run can leave it so until the next one. No person gave that name, so the lists people read leave such a
// tag out.
inline QString parkedTagName(const QString& tagId) {
    return QStringLiteral("\u0001parked:") + tagId;
}

// A tag held for an account that is not signed in stands aside keeping its own name after the stand-in, so
// that it can take that name back, or fold into the tag that holds it, once its account's sync settles it.
inline QString heldParkedTagName(const QString& tagId, const QString& ownName) {
    return parkedTagName(tagId) + QChar(1) + ownName;
}

// Whether `stored` is a name tag `tagId` stands aside under.
inline bool isParkedTagName(const QString& stored, const QString& tagId) {
    const QString standIn = parkedTagName(tagId);
    return stored == standIn || (stored.startsWith(standIn) && stored.at(standIn.size()) == QChar(1));
}

// The own name a stand-in of heldParkedTagName keeps; none for any other name.
inline std::optional<QString> parkedTagOwnName(const QString& stored) {
    static const QString prefix = parkedTagName(QString());
    if (!stored.startsWith(prefix))
        return std::nullopt;
    const qsizetype separator = stored.indexOf(QChar(1), prefix.size());
    if (separator < 0)
        return std::nullopt;
    return stored.mid(separator + 1);
}

// A condition on a row of `tags` (unaliased): it is not standing aside. Parked names alone begin with
// the control character U+0001, which a typed name never holds.
inline QString tagNameNotParked() {
    return QStringLiteral("substr(name, 1, 1) <> char(1)");
}

} // namespace qm
