#pragma once

#include "core/utils/clock.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_flag_notifier.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/workspace_scope.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace qm {

class ActiveWorkspace;
class AppDatabase;
class CurrentUser;
class PreferenceStore;
class WorkspaceLists;

// The home list and the search with everything that narrows and orders them: the workspace scope of the
// active and personal workspace, the filter, the sort, the private-only and files-only flags and the
// search text. Any change gives the list models a new request; the search waits until the text has been
// unchanged for kSearchDebounce, and a blank text shows no results without a query.
class LinkListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The library's lists belong to the application state")
    Q_PROPERTY(qm::LinkListModel* list READ listPointer CONSTANT)
    Q_PROPERTY(qm::LinkListModel* searchResults READ searchResultsPointer CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchPending READ isSearchPending NOTIFY searchPendingChanged)
public:
    static constexpr std::chrono::milliseconds kSearchDebounce{300};

    LinkListState(AppDatabase& database, PreferenceStore& preferences, CurrentUser& user,
                  ActiveWorkspace& active, WorkspaceLists& workspaces, Clock& clock,
                  QObject* parent = nullptr);
    ~LinkListState() override;

    LinkFilterNotifier& filter() { return m_filter; }
    LinkSortNotifier& sort() { return m_sort; }
    LinkFlagNotifier& privateOnly() { return m_privateOnly; }
    LinkFlagNotifier& filesOnly() { return m_filesOnly; }
    LinkListModel& list() { return m_list; }
    LinkListModel& searchResults() { return m_search; }
    LinkListModel* listPointer() { return &m_list; }
    LinkListModel* searchResultsPointer() { return &m_search; }

    const QString& searchText() const { return m_searchText; }
    void setSearchText(QString text);
    void clearSearch() { setSearchText({}); }
    // No search results while the search waits for its debounce (the screen shows its loading state).
    bool isSearchPending() const { return m_searchTimer.isActive(); }

    // The scope of the current user from the active and personal workspace rows (those still loading
    // count as none).
    WorkspaceScope scope() const;

Q_SIGNALS:
    void searchTextChanged();
    void searchPendingChanged();

private:
    void rebuildList();
    void rebuildSearch();
    LinkListRequest baseRequest() const;

    CurrentUser& m_user;
    ActiveWorkspace& m_active;
    WorkspaceLists& m_workspaces;
    Clock& m_clock;
    LinkFilterNotifier m_filter;
    LinkSortNotifier m_sort;
    LinkFlagNotifier m_privateOnly;
    LinkFlagNotifier m_filesOnly;
    std::shared_ptr<TagLinkCountCache> m_tagCounts; // before the lists that share it
    LinkListModel m_list;
    LinkListModel m_search;
    QString m_searchText;
    TimerHandle m_searchTimer;
};

} // namespace qm
