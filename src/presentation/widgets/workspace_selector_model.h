#pragma once

#include "domain/entities/workspace_entity.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <optional>

namespace qm {

// The choices of a workspace drop-down: the given workspaces without the excluded one, the selected choice
// (the one with the selected id, else the first), each labelled "My Links" for the personal workspace, else
// its name or id, and disabled ones marked with " — " and the suffix when there is one.
struct WorkspaceSelectorModel {
    struct Choice {
        QString id;
        QString label;
        bool team = false;
        bool disabled = false;
    };

    static WorkspaceSelectorModel build(const QList<WorkspaceEntity>& workspaces,
                                        const std::optional<QString>& selectedId,
                                        const std::optional<QString>& excludedId, const QSet<QString>& disabledIds,
                                        const std::optional<QString>& disabledSuffix);

    // A workspace's label; the empty text for none.
    static QString labelFor(const std::optional<WorkspaceEntity>& workspace);

    QList<Choice> choices;
    int selected = -1;  // index into choices; -1 when there are none
    QString closedLabel; // the selected choice's label, with the suffix when it is disabled
    bool closedIsTeam = false; // the closed box's icon: "users" for a team, else "user"

    // For QML: a list of {id, label, team, disabled}.
    QVariantList choiceList() const;
};

} // namespace qm
