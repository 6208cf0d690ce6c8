#pragma once

#include "presentation/providers/pending_add_link_prefill.h"

#include <QMetaType>
#include <QVariant>

namespace qm {

struct ShareOpenPrefillDialog;

// The prefill of a share result that asks for the add-link editor: its URL, title and text, its source type
// ("share_intent" when it gives none), and the copied file, which then belongs to the editor.
PendingAddLinkPrefill prefillFromShare(const ShareOpenPrefillDialog& result);

// The prefill of an accepted clipboard offer: the trimmed URL with the source type "clipboard".
PendingAddLinkPrefill prefillFromClipboard(const QString& url);

// The route extra that carries a prefill to "/link/new".
QVariant prefillRouteExtra(const PendingAddLinkPrefill& prefill);

// The prefill the editor opens with, from the extra of its route: a prefill value as is; a map from QML
// ("url", "title", "text", "sourceType") for those fields only, since a file handed to the editor must come
// from the intake that copied it; anything else (no extra) the empty prefill ("manual:empty").
PendingAddLinkPrefill prefillFromRouteExtra(const QVariant& extra);

} // namespace qm

Q_DECLARE_METATYPE(qm::PendingAddLinkPrefill)
