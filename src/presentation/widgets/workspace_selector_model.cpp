/*
 * Turns a list of workspaces into the rows of a drop-down in one pass, then derives the closed box
 * from the selected row. The result is a plain value that has to be built again when its inputs
 * change.
 */
#include "presentation/widgets/workspace_selector_model.h"

#include "l10n/l10n.h"

#include <QVariantMap>

namespace qm {

QString WorkspaceSelectorModel::labelFor(const std::optional<WorkspaceEntity>& workspace) {
    if (!workspace)
        return {};
    if (workspace->kind() == WorkspaceEntity::kPersonalKind)
        return L10n::instance().text(QStringLiteral("workspaceMyLinks"));
    // A missing name and an empty one are treated alike: both fall back to the id.
    const QString name = workspace->name().value_or(QString());
    return name.isEmpty() ? workspace->id() : name;
}

WorkspaceSelectorModel WorkspaceSelectorModel::build(const QList<WorkspaceEntity>& workspaces,
                                                     const std::optional<QString>& selectedId,
                                                     const std::optional<QString>& excludedId,
                                                     const QSet<QString>& disabledIds,
                                                     const std::optional<QString>& disabledSuffix) {
    WorkspaceSelectorModel model;
    // With the suffix Locked, a disabled Design becomes "Design — Locked"; without a suffix it
    // stays Design.
    const auto suffixed = [&](const QString& label, bool disabled) {
        return disabled && disabledSuffix ? label + QStringLiteral(" — ") + *disabledSuffix : label;
    };
    for (const WorkspaceEntity& workspace : workspaces) {
        if (excludedId && workspace.id() == *excludedId)
            continue;
        const bool disabled = disabledIds.contains(workspace.id());
        model.choices.append({workspace.id(), suffixed(labelFor(workspace), disabled), workspace.isTeam(), disabled});
        // The index counts kept choices, not input positions: if the first workspace is excluded
        // and the second matches, the index is 0. With duplicate ids the first match stays.
        if (model.selected < 0 && selectedId && workspace.id() == *selectedId)
            model.selected = int(model.choices.size()) - 1;
    }
    // This also covers a selected id that was excluded or is unknown; the first choice is taken
    // even when it is disabled.
    if (model.selected < 0 && !model.choices.isEmpty())
        model.selected = 0;
    if (model.selected >= 0) {
        model.closedLabel = model.choices[model.selected].label;
        model.closedIsTeam = model.choices[model.selected].team;
    }
    return model;
}

QVariantList WorkspaceSelectorModel::choiceList() const {
    QVariantList list;
    for (const Choice& choice : choices)
        list << QVariantMap{{QStringLiteral("id"), choice.id},
                            {QStringLiteral("label"), choice.label},
                            {QStringLiteral("team"), choice.team},
                            {QStringLiteral("disabled"), choice.disabled}};
    return list;
}

} // namespace qm
