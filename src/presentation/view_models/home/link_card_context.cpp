/*
 * Supplies a link list with category names and, in a team workspace, with the names for the
 * savers' initials. The constructor connects each source and runs both updates once; later signals
 * rebuild the whole map concerned and hand it to the rows. The members model's own signals lead
 * back into updateTeamMembers, so names follow its loading. Consent and mode are not stored: the
 * getters read them live.
 */
#include "presentation/view_models/home/link_card_context.h"

#include "domain/entities/team_member_entity.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/app_mode_state.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/team_members_model.h"
#include "presentation/widgets/link/link_card_rules.h"
#include "presentation/widgets/link/windowed_link_model.h"

#include <QHash>

namespace qm {

LinkCardContext::LinkCardContext(Sources sources, WindowedLinkModel& rows, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_rows(&rows) {
    connect(&m_sources.active, &ActiveWorkspace::changed, this, &LinkCardContext::updateTeamMembers);
    connect(&m_sources.catalogue, &TagCategoryState::categoriesChanged, this,
            &LinkCardContext::updateCategoryNames);
    connect(&m_sources.consent, &AiConsentNotifier::statusChanged, this,
            &LinkCardContext::processingContextChanged);
    connect(&m_sources.mode, &AppModeState::modeChanged, this, &LinkCardContext::processingContextChanged);
    updateTeamMembers();
    updateCategoryNames();
}

LinkCardContext::~LinkCardContext() {
    // Deleted here instead of by the QObject parent, so the model goes while this object's sources
    // still exist.
    delete m_members.data();
}

bool LinkCardContext::consentGranted() const {
    return m_sources.consent.isGranted();
}

bool LinkCardContext::offlineMode() const {
    return m_sources.mode.modeName() == QLatin1String("offline");
}

void LinkCardContext::updateCategoryNames() {
    if (!m_rows)
        return;
    QHash<QString, QString> names;
    for (const CategoryEntity& category : m_sources.catalogue.categories())
        names.insert(category.id(), category.name());
    m_rows->setCategoryNames(std::move(names));
}

void LinkCardContext::updateTeamMembers() {
    if (!m_rows)
        return;
    ActiveWorkspace& active = m_sources.active;
    if (!active.isTeam()) {
        // Deleting clears the QPointer, so a later team workspace starts with a new model.
        delete m_members.data();
        m_rows->setTeamMembers(false, {});
        return;
    }
    TeamMembersModel* current = m_members.data();
    // The model is kept while the workspace stays the same, because its own signals also run this
    // method.
    if (!current || current->workspaceId() != active.workspaceId()) {
        delete current;
        std::unique_ptr<TeamMembersModel> made =
            m_sources.makeMembers ? m_sources.makeMembers(active.workspaceId()) : nullptr;
        current = made.release();
        m_members = current;
        if (current) {
            current->setParent(this);
            connect(current, &TeamMembersModel::statusChanged, this, &LinkCardContext::updateTeamMembers);
            connect(current, &TeamMembersModel::countChanged, this, &LinkCardContext::updateTeamMembers);
        }
    }
    QHash<QString, QString> names;
    // While the members load, or after a failure, the map stays empty but the rows are still told
    // that this is a team.
    if (current && !current->isLoading() && !current->isFailed()) {
        for (const TeamMemberEntity& member : current->members())
            names.insert(member.userId(), link_card::memberInitialsName(member.displayName(), member.email()));
    }
    m_rows->setTeamMembers(true, std::move(names));
}

} // namespace qm
