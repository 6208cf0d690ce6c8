/*
 * Hashes an invite preview over the same four fields that its equality compares.
 */
#include "domain/entities/invite_preview_entity.h"

#include <QHashFunctions>

namespace qm {

size_t qHash(const InvitePreviewEntity& preview, size_t seed) noexcept {
    // The has_value flag keeps an absent inviter name apart from an empty one, which value_or
    // alone would merge.
    return qHashMulti(seed, preview.teamName(), preview.inviterDisplayName().value_or(QString()),
                      preview.inviterDisplayName().has_value(), preview.memberCount(), preview.isFull());
}

} // namespace qm
