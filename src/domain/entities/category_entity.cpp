/*
 * Prints a category by id and name, and hashes it by id alone, as its equality compares only ids.
 */
#include "domain/entities/category_entity.h"

#include <QHashFunctions>

namespace qm {

QString CategoryEntity::toString() const {
    return QStringLiteral("CategoryEntity(id: ") + m.id + QStringLiteral(", name: ") + m.name +
           QLatin1Char(')');
}

size_t qHash(const CategoryEntity& category, size_t seed) noexcept {
    return qHash(category.id(), seed);
}

} // namespace qm
