#pragma once

#include "presentation/base/view_model.h"
#include "presentation/view_models/team/team_dependencies.h"
#include "presentation/view_models/team/team_navigation.h"

#include <QHash>
#include <QString>
#include <QVariantList>

namespace qm {

class WorkspaceEntity;

// The sheet that lists "My Links" and every team with their entry and member counts, switches the active
// workspace with one click and leads to the team flows (create, join, manage the active team). A guest
// gets no rows and no actions.
class WorkspaceSwitcherViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the workspace switcher")
    Q_PROPERTY(bool guest READ isGuest NOTIFY rowsChanged)
    // Each {id, icon, label, entries, members, selected}: the counts as texts ("–" while unknown).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY rowsChanged)
    Q_PROPERTY(bool canManageTeam READ canManageTeam NOTIFY rowsChanged)
public:
    // What the opener does after the sheet closed.
    enum FollowUp { NoFollowUp = 0, JoinTeamFollowUp = 1 };
    Q_ENUM(FollowUp)

    WorkspaceSwitcherViewModel(WorkspaceSwitcherDependencies deps, TeamNavigation navigation,
                               QObject* parent = nullptr);
    ~WorkspaceSwitcherViewModel() override;

    bool isGuest() const;
    QVariantList rows() const;
    int selectedIndex() const;
    bool canManageTeam() const;

    // Whether a row shows as the active workspace: the same id, or both personal and one of them the
    // user's own id.
    static bool isSelected(const WorkspaceEntity& row, const std::optional<WorkspaceEntity>& active,
                           const QString& userId);

    Q_INVOKABLE void select(const QString& workspaceId);
    Q_INVOKABLE void createTeam();
    Q_INVOKABLE void joinTeam();
    Q_INVOKABLE void manageTeam();

Q_SIGNALS:
    void rowsChanged();
    // The sheet closes; `followUp` is a FollowUp value.
    void finished(int followUp);

private:
    struct Row;
    QList<Row> buildRows() const;
    void recount();
    QCoro::Task<void> switchTo(QString workspaceId);

    WorkspaceSwitcherDependencies m_deps;
    TeamNavigation m_navigation;
    QHash<QString, int> m_counts;
    quint64 m_countRound = 0;
};

} // namespace qm
