#pragma once

#include "presentation/providers/pending_add_link_prefill.h"

#include <QVariant>

#include <optional>

namespace qm {

// The prefill a navigation to the add-link editor carries: a PendingAddLinkPrefill value as it is, or a map
// from QML with url, title, text and sourceType only (no attachment); none for anything else.
std::optional<PendingAddLinkPrefill> prefillFromVariant(const QVariant& extra);
QVariant prefillToVariant(const PendingAddLinkPrefill& prefill);

} // namespace qm
