#pragma once

#include "presentation/providers/pending_add_link_prefill.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace qm {

class AppContainer;
class LinkEditorViewModel;
struct LinkEditorDeps;

// The prefill a navigation to the add-link editor carries: a PendingAddLinkPrefill value as it is, or a map
// from QML with url, title, text and sourceType only (no attachment); none for anything else.
std::optional<PendingAddLinkPrefill> prefillFromVariant(const QVariant& extra);
QVariant prefillToVariant(const PendingAddLinkPrefill& prefill);

// The editor's collaborators over the application's container; a part the container cannot give (no
// account, no database) is left out.
LinkEditorDeps linkEditorDeps(AppContainer& container);

// A new editor (no parent) over the container, following the container's workspaces, categories, tags and
// connectivity while it lives.
LinkEditorViewModel* makeLinkEditor(AppContainer& container, std::optional<QString> linkId,
                                    std::optional<PendingAddLinkPrefill> prefill);

} // namespace qm
