/*
 * Takes four state objects from the container at once, so a failure there reaches the caller. Team
 * members are made later, per workspace id, and a failure there yields null instead.
 */
#include "app/routes/link_card_sources.h"

#include "app/app_container.h"
#include "presentation/state/team_members_model.h"

namespace qm {

LinkCardContext::Sources linkCardSources(AppContainer& container) {
    AppContainer* c = &container;
    return {container.activeWorkspace(), container.tagCategoryState(), container.aiConsent(),
            container.appModeState(), [c](const QString& workspaceId) -> std::unique_ptr<TeamMembersModel> {
                try {
                    return c->makeTeamMembers(workspaceId);
                } catch (...) {
                    return nullptr; // no account side: the cards show no initials
                }
            }};
}

} // namespace qm
