#pragma once

#include "presentation/providers/pending_add_link_prefill.h"

#include <QString>

#include <optional>

namespace qm {

class AppContainer;
class LinkEditorViewModel;
struct LinkEditorDeps;

// The editor's collaborators over the application's container; a part the container cannot give (no
// account, no database) is left out.
LinkEditorDeps linkEditorDeps(AppContainer& container);

// A new editor (no parent) over the container, following the container's workspaces, categories, tags and
// connectivity while it lives.
LinkEditorViewModel* makeLinkEditor(AppContainer& container, std::optional<QString> linkId,
                                    std::optional<PendingAddLinkPrefill> prefill);

} // namespace qm
