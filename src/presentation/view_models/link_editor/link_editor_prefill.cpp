#include "presentation/view_models/link_editor/link_editor_prefill.h"

#include "presentation/helpers/add_link_prefill.h"

namespace qm {

std::optional<PendingAddLinkPrefill> prefillFromVariant(const QVariant& extra) {
    if (!extra.isValid() || extra.isNull())
        return std::nullopt;
    // A value travels whole; a map from QML carries texts only, never a file for the editor to take over.
    return prefillFromRouteExtra(extra);
}

QVariant prefillToVariant(const PendingAddLinkPrefill& prefill) {
    return prefillRouteExtra(prefill);
}

} // namespace qm
