/*
 * Trims before lower-casing, so a blank name gives an empty key.
 */
#include "domain/text_rules.h"

#include "core/utils/unicode_text.h"

namespace qm {

QString nameMatchKey(const QString& name) {
    return unicodeTrimmed(name).toLower();
}

} // namespace qm
