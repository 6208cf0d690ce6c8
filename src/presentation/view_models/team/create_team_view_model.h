#pragma once

#include "domain/entities/workspace_entity.h"
#include "presentation/base/view_model.h"
#include "presentation/view_models/team/team_dependencies.h"
#include "presentation/view_models/team/team_navigation.h"

namespace qm {

// The page that names a new team: on success the team becomes the active workspace and its settings page
// (with the invite nudge) replaces this one. A guest gets an empty page and nothing happens.
class CreateTeamViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the create-team page")
    Q_PROPERTY(bool guest READ isGuest NOTIFY guestChanged)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)
public:
    static constexpr int kMaxNameLength = 64;

    CreateTeamViewModel(CreateTeamDependencies deps, TeamNavigation navigation, QObject* parent = nullptr);
    ~CreateTeamViewModel() override;

    bool isGuest() const;
    int maxNameLength() const { return kMaxNameLength; }

    // The name as typed; longer input is cut to its first 64 characters. The use case trims it and refuses
    // a blank one (the failure notice then shows). Once the page has created its team, a press after a
    // failure that followed goes on with that team rather than creating another.
    Q_INVOKABLE void submit(const QString& name);

Q_SIGNALS:
    void guestChanged();

private:
    QCoro::Task<void> create(QString name);

    CreateTeamDependencies m_deps;
    TeamNavigation m_navigation;
    // The team this page created, while switching to it has not succeeded.
    std::optional<WorkspaceEntity> m_created;
};

} // namespace qm
