/*
 * Turns changes of filter, sort, flags, user and workspaces into complete requests for two list
 * models. baseRequest() gathers what both share; rebuildList() adds filter and sort and hands the
 * request over at once, while rebuildSearch() adds the trimmed text and goes through a timer.
 * Requests are built afresh from the current state, not patched, so the order in which several
 * changes arrive does not matter to the final result.
 */
#include "presentation/state/link_list_state.h"

#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_lists.h"

namespace qm {

LinkListState::LinkListState(AppDatabase& database, PreferenceStore& preferences, CurrentUser& user,
                             ActiveWorkspace& active, WorkspaceLists& workspaces, Clock& clock,
                             QObject* parent)
    : QObject(parent), m_user(user), m_active(active), m_workspaces(workspaces), m_clock(clock),
      m_privateOnly(preferences, LinkFlagNotifier::kPrivateLinksKey),
      m_filesOnly(preferences, LinkFlagNotifier::kFileLinksKey),
      m_tagCounts(std::make_shared<TagLinkCountCache>()),
      m_list(database, nullptr, LinkListModel::kPageSize, m_tagCounts),
      m_search(database, nullptr, LinkListModel::kPageSize, m_tagCounts) {
    m_list.setListTextPreferences(&preferences);
    m_search.setListTextPreferences(&preferences);
    auto everything = [this] {
        rebuildList();
        rebuildSearch();
    };
    // Filter and sort reach the home list only: the search request carries neither, so a change of
    // them leaves its results and its timer alone.
    connect(&m_filter, &LinkFilterNotifier::changed, this, [this] { rebuildList(); });
    connect(&m_sort, &LinkSortNotifier::changed, this, [this] { rebuildList(); });
    connect(&m_privateOnly, &LinkFlagNotifier::changed, this, everything);
    connect(&m_filesOnly, &LinkFlagNotifier::changed, this, everything);
    connect(&user, &CurrentUser::changed, this, everything);
    connect(&active, &ActiveWorkspace::changed, this, everything);
    connect(&workspaces, &WorkspaceLists::personalChanged, this, everything);
    // The connections act on later changes only, so the first list request is given here. The
    // search needs none while its text is blank.
    rebuildList();
}

LinkListState::~LinkListState() = default;

WorkspaceScope LinkListState::scope() const {
    // Only current data counts; the personal list holds a row only once one was emitted. Right after a
    // change of user the personal row may still be the one of the user before: it is not this user's scope.
    const QString userId = m_user.idOrGuest();
    std::optional<WorkspaceEntity> personal = m_workspaces.personal();
    if (personal && personal->ownerId() != userId)
        personal.reset();
    return resolveLinkListWorkspaceScope(m_active.data(), personal, userId);
}

LinkListRequest LinkListState::baseRequest() const {
    LinkListRequest request;
    request.userId = m_user.idOrGuest();
    request.scope = scope();
    request.onlyPrivate = m_privateOnly.enabled();
    request.onlyFiles = m_filesOnly.enabled();
    return request;
}

void LinkListState::rebuildList() {
    LinkListRequest request = baseRequest();
    request.filter = m_filter.filter();
    request.sort = m_sort.sort();
    m_list.setRequest(std::move(request));
}

void LinkListState::setSearchText(QString text) {
    if (text == m_searchText)
        return;
    m_searchText = std::move(text);
    Q_EMIT searchTextChanged();
    rebuildSearch();
}

void LinkListState::rebuildSearch() {
    // Read before the cancel, so that replacing one running timer by another counts as no change
    // of the pending state and emits nothing.
    const bool wasPending = m_searchTimer.isActive();
    // Cancelled before the blank check: otherwise the query of a text already cleared could still
    // fill the results.
    m_searchTimer.cancel();
    const QString trimmed = m_searchText.trimmed();
    if (trimmed.isEmpty()) {
        // An empty result without a query: a request that matches nothing is never sent.
        m_search.setRequest(std::nullopt);
    } else {
        // The text is fixed now, but user, scope and flags are read when the timer fires.
        m_searchTimer = m_clock.schedule(kSearchDebounce, [this, trimmed] {
            LinkListRequest request = baseRequest();
            request.searchText = trimmed;
            m_search.setRequest(std::move(request));
            Q_EMIT searchPendingChanged();
        });
    }
    if (wasPending != m_searchTimer.isActive())
        Q_EMIT searchPendingChanged();
}

} // namespace qm
