/*
 * Prints a tag by id and name, and hashes it by id alone, so renaming keeps its hash.
 */
#include "domain/entities/tag_entity.h"

#include <QHashFunctions>

namespace qm {

QString TagEntity::toString() const {
    return QStringLiteral("TagEntity(id: ") + m.id + QStringLiteral(", name: ") + m.name + QLatin1Char(')');
}

size_t qHash(const TagEntity& tag, size_t seed) noexcept {
    return qHash(tag.id(), seed);
}

} // namespace qm
