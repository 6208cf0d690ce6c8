/*
 * Ties the home page's list, count, search, layout and pull to refresh to the shared state
 * objects. The constructor connects the signals of those objects to this view model's own, and
 * most getters work out their value at each read. The open flag and the text of the search decide
 * which of two list models is shown, so every change of either has to be followed by
 * updateShownSource. The count and the refresh are coroutines that each run one at a time; both
 * hold a QPointer to the view model and stop after an await that it did not outlive.
 */
#include "presentation/view_models/home/home_view_model.h"

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "core/utils/app_logger.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/app_update.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_query.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/update_banner_state.h"
#include "presentation/view_models/home/home_filter_bar.h"
#include "presentation/view_models/home/home_rules.h"
#include "presentation/view_models/home/home_view_model_support.h"
#include "presentation/view_models/link_detail/article_reader_view_model.h"
#include "presentation/widgets/link/windowed_link_model.h"

namespace qm {

using home::catalog;
using home::kLogTag;

// The base class takes services.screen before the services are moved, and m_lists binds to the
// moved copy. This relies on m_services being declared before m_lists and m_filterBar, since
// members are initialised in the order of their declaration.
HomeViewModel::HomeViewModel(HomeServices services, QObject* parent)
    : ViewModel(services.screen, parent), m_services(std::move(services)), m_lists(m_services.lists),
      m_links(std::make_unique<WindowedLinkModel>()),
      m_filterBar(std::make_unique<HomeFilterBar>(m_lists, m_services.catalogue, m_services.screen.platform())) {
    // The list: the link list or the search results, each change of them reported as a change of the view.
    for (LinkListModel* model : {&m_lists.list(), &m_lists.searchResults()}) {
        connect(model, &LinkListModel::loadingChanged, this, &HomeViewModel::listChanged);
        connect(model, &LinkListModel::errorChanged, this, &HomeViewModel::listChanged);
        connect(model, &LinkListModel::countChanged, this, &HomeViewModel::listChanged);
    }
    connect(&m_lists, &LinkListState::searchPendingChanged, this, &HomeViewModel::listChanged);
    connect(&m_lists.list(), &LinkListModel::windowUpdated, this, &HomeViewModel::scheduleCount);
    // Search results can still arrive after the search was closed. They matter to the count only
    // while they are the list shown.
    connect(&m_lists.searchResults(), &LinkListModel::windowUpdated, this, [this] {
        if (showingSearch())
            scheduleCount();
    });
    connect(&m_lists.list(), &QAbstractItemModel::modelReset, this, &HomeViewModel::scheduleCount);
    connect(&m_lists.list(), &LinkListModel::countChanged, this, &HomeViewModel::scheduleCount);
    // The three sources have different types, so the loop uses connections by signal name. These
    // names are checked only at run time: renaming a source's changed() still compiles, but
    // filtersChangedChanged then stays silent.
    for (QObject* source : {static_cast<QObject*>(&m_lists.filter()), static_cast<QObject*>(&m_lists.sort()),
                            static_cast<QObject*>(&m_lists.privateOnly())}) {
        connect(source, SIGNAL(changed()), this, SIGNAL(filtersChangedChanged()));
    }
    // The search starts closed, so this gives the windowed model the link list as its source.
    updateShownSource();
    m_links->setClock(&m_services.clock);

    connect(&m_services.display, &DisplayPreferences::viewModeChanged, this, &HomeViewModel::viewModeChanged);

    connect(&m_services.user, &CurrentUser::changed, this, &HomeViewModel::sessionChanged);
    connect(&m_services.connectivity, &ConnectivityState::changed, this, &HomeViewModel::connectivityChanged);
    if (SyncStatusState* status = m_services.syncStatus ? m_services.syncStatus() : nullptr)
        connect(status, &SyncStatusState::statusChanged, this, &HomeViewModel::syncingChanged);
    connect(&m_services.shareIntake, &ShareIntakeReactions::returnPendingChanged, this,
            &HomeViewModel::returnPendingChanged);

    ClipboardDetection& clipboard = m_services.clipboard;
    connect(&clipboard, &ClipboardDetection::contentChanged, this, &HomeViewModel::onClipboardChanged);
    // An offer made before this page existed has already sent its signal, so it is taken up by
    // hand.
    if (clipboard.offered())
        onClipboardChanged();

    connect(&m_services.updateBanner, &UpdateBannerState::changed, this, &HomeViewModel::updateChanged);
    connect(&m_services.appUpdate, &AppUpdate::changed, this, &HomeViewModel::updateChanged);

    connect(&m_services.activeWorkspace, &ActiveWorkspace::changed, this, [this] {
        logWorkspaceFailure();
        Q_EMIT workspaceChanged();
    });
    // A failure from before the connection above sends no further signal, so it is logged here.
    logWorkspaceFailure();
    // The footer names the personal workspace, and a failed list says why, in the interface language: a
    // switch words both again at once.
    connect(&L10n::instance(), &L10n::catalogChanged, this, &HomeViewModel::workspaceChanged);
    connect(&L10n::instance(), &L10n::catalogChanged, this, &HomeViewModel::listChanged);
    // The context refers to m_links. It is declared after it and therefore destroyed first; keep
    // that order.
    m_cardContext = std::make_unique<LinkCardContext>(m_services.cards, *m_links);
    connect(m_cardContext.get(), &LinkCardContext::processingContextChanged, this,
            &HomeViewModel::processingContextChanged);
    // If a count started above is still waiting for the database, this only asks it for one more
    // pass.
    scheduleCount();
}

// The members are destroyed after this body, while the QObject connections still stand. Without
// the disconnect, a signal the reader sends on its way out would reach a view model that is half
// gone.
HomeViewModel::~HomeViewModel() {
    if (m_reader)
        m_reader->disconnect(this);
    // The windowed model lets go of its source before the state it watches.
    m_links->setSource(nullptr);
}

// --- the list ---------------------------------------------------------------------------------------------

bool HomeViewModel::showingSearch() const {
    // A search field that is open but holds only spaces still shows the link list.
    return m_searchOpen && !m_searchText.trimmed().isEmpty();
}

LinkListModel& HomeViewModel::shownModel() const {
    return showingSearch() ? m_lists.searchResults() : m_lists.list();
}

// Does nothing while the right model is already the source. Typing on from "a" to "ab" keeps the
// search results as the source, which is why setSearchText reports listChanged itself.
void HomeViewModel::updateShownSource() {
    LinkListModel* wanted = &shownModel();
    if (m_links->source() != wanted) {
        m_links->setSource(wanted);
        Q_EMIT listChanged();
        scheduleCount();
    }
}

// The order of the tests decides: an error wins even over rows already read, and loading shows
// only while there are no rows. A list of 30 rows that is being read again therefore stays "ready"
// and does not give way to the loading view.
QString HomeViewModel::listState() const {
    const LinkListModel& model = shownModel();
    if (model.error())
        return QStringLiteral("error");
    const bool waiting = model.rowCount() == 0 && (model.isLoading() || (showingSearch() && m_lists.isSearchPending()) ||
                                                   !model.request());
    if (waiting && model.isLoading())
        return QStringLiteral("loading");
    // No rows while the search is still pending does not yet mean no hits; without this test
    // "searchEmpty" would show too early.
    if (showingSearch() && m_lists.isSearchPending() && model.rowCount() == 0)
        return QStringLiteral("loading");
    if (model.rowCount() == 0)
        return showingSearch() ? QStringLiteral("searchEmpty") : QStringLiteral("empty");
    return QStringLiteral("ready");
}

QString HomeViewModel::errorText() const {
    return shownModel().errorText();
}

// Keeps a single count running. A call during a count only sets a flag, so ten changes during one
// query lead to one more pass, not ten.
void HomeViewModel::scheduleCount() {
    if (m_countRunning) {
        m_countAgain = true;
        return;
    }
    countLinks();
}

QCoro::Task<void> HomeViewModel::countLinks() {
    // The app bar counts the links shown: the whole filtered list, or the search results while a search
    // shows them; never just the rows read so far.
    QPointer<HomeViewModel> self(this);
    m_countRunning = true;
    do {
        // Cleared before the state is read, so that a change arriving during the await sets it
        // again and the loop takes another pass.
        m_countAgain = false;
        // The model and its request are read afresh in every pass, as the search may have opened
        // or closed in between. Without a request the count is 0.
        LinkListModel& list = shownModel();
        const std::optional<LinkListRequest> request = list.request();
        int count = 0;
        if (request && !list.canFetchMore({})) {
            // Every row is read: the model holds the whole list.
            count = list.rowCount();
        } else if (request) {
            try {
                AppDatabase* database = m_services.database ? m_services.database() : nullptr;
                if (database) {
                    const SqlStatement ids = LinkListQuery(*request).allIds();
                    // Wraps the list's own query for its ids, so the count follows the same
                    // filters as the rows. The wrapper adds no placeholder, and the arguments fit
                    // unchanged. With 120 matching links of which 50 are read, this gives 120.
                    const SqlResult result = co_await database->select(
                        QStringLiteral("SELECT COUNT(*) AS n FROM (") + ids.sql + QLatin1Char(')'), ids.args);
                    if (!self)
                        co_return;
                    if (result.rowCount() > 0) {
                        if (const auto* n = std::get_if<qint64>(&result.at(0, 0)))
                            count = int(*n);
                    }
                } else {
                    count = list.rowCount();
                }
            } catch (...) {
                if (!self)
                    co_return;
                AppLogger::error(QStringLiteral("Counting the home list failed"), kLogTag,
                                 {std::current_exception(), {}, {}, {}});
                // The shown model may have changed during the await, so it is asked for again. Its
                // number of rows read stands in for the total.
                count = shownModel().rowCount();
            }
        }
        if (count != m_linkCount) {
            m_linkCount = count;
            Q_EMIT linkCountChanged();
        }
    } while (m_countAgain);
    // No await lies between the loop's last test and this line, so no request for another pass can
    // be lost here.
    m_countRunning = false;
}

bool HomeViewModel::filtersChanged() const {
    return home::filtersChanged(m_lists.filter().filter(), m_lists.privateOnly().enabled(), m_lists.sort().sort());
}

// --- search, layout and refresh -----------------------------------------------------------------------------

void HomeViewModel::toggleSearch() {
    platform().lightHaptic();
    m_searchOpen = !m_searchOpen;
    if (!m_searchOpen) {
        m_searchText.clear();
        // Closing also clears the search in the shared state, so the next opening starts with an
        // empty field.
        m_lists.clearSearch();
    }
    Q_EMIT searchChanged();
    updateShownSource();
    if (m_searchOpen)
        Q_EMIT focusSearch();
}

void HomeViewModel::setSearchText(const QString& text) {
    const QString cut = home::cutSearchText(text);
    // With 200 characters in the field, one more typed at the end is cut off again; the text
    // equals the stored one and no new search starts.
    if (cut == m_searchText)
        return;
    m_searchText = cut;
    // The state gets the text before the source is switched, so the results model already knows
    // the new search when it is shown.
    m_lists.setSearchText(cut);
    Q_EMIT searchChanged();
    updateShownSource();
    Q_EMIT listChanged();
}

int HomeViewModel::viewMode() const {
    return int(m_services.display.viewMode());
}

void HomeViewModel::setViewMode(int mode) {
    // A mode outside the range goes to the nearest end: 7 becomes 2, "detailed", and -1 becomes 0,
    // "compact". The array of names below is indexed by this number, so its order has to match the
    // values of ViewMode.
    const int clamped = qBound(0, mode, 2);
    const auto viewMode = ViewMode(clamped);
    m_services.display.setViewMode(viewMode);
    static const char* const names[] = {"compact", "normal", "detailed"};
    const QString name = QString::fromLatin1(names[clamped]);
    runAction(
        kLogTag,
        [this, name]() -> QCoro::Task<void> {
            // The display preference is already set at this point; without user settings the
            // choice ends there.
            UserSettingsNotifier* settings = m_services.userSettings ? m_services.userSettings() : nullptr;
            if (settings)
                co_await shown(settings->updateViewMode(name));
        },
        [](const QString& error) { return error; });
}

void HomeViewModel::refresh() {
    // One pull at a time: a key held down or a second gesture while the sync runs adds nothing.
    if (m_refreshing)
        return;
    refreshNow();
}

QCoro::Task<void> HomeViewModel::refreshNow() {
    QPointer<HomeViewModel> self(this);
    m_refreshing = true;
    Q_EMIT syncingChanged();
    // The sentence the snack bar words the failure with: the run stores its error as "TypeName: message".
    // Empty when the run only left workspaces unsynced.
    std::optional<std::function<QString()>> failure;
    try {
        if (m_services.actions.userSync) {
            const std::optional<QString> stored = co_await m_services.actions.userSync();
            if (stored && stored->isEmpty())
                failure = std::function<QString()>();
            else if (stored)
                failure = [text = *stored] { return userErrorText(text); };
        }
    } catch (...) {
        failure = userErrorWording(std::current_exception());
        AppLogger::error(QStringLiteral("Sync failed during pull-to-refresh"), kLogTag,
                         {std::current_exception(), {}, {}, {}});
    }
    if (!self)
        co_return;
    // Cleared before the list is read again, so the flag covers the sync alone and a new pull may
    // start during the reading.
    m_refreshing = false;
    Q_EMIT syncingChanged();
    // Tests the optional, not the function inside it, so an empty function still brings up the
    // notice for an incomplete sync.
    if (failure)
        snack(
            [reason = *failure] {
                return reason ? catalog().homeSyncFailed(reason()) : catalog().homeSyncIncomplete();
            },
            true);
    try {
        // The model is chosen after the sync: a search opened meanwhile is the one read again.
        // Nothing after this await touches the view model, so no further check of self is needed.
        co_await shownModel().refresh();
    } catch (...) {
        // The list reports its own failure.
    }
}

// Reads only the shown list again, without a sync. The task is not awaited and runs on by itself.
void HomeViewModel::retry() {
    LinkListModel& model = shownModel();
    model.refresh();
}

// Takes a function instead of finished text, so the sentence is worded when the function is
// called.
void HomeViewModel::snack(std::function<QString()> word, bool error) {
    prompter().showSnackBar(wordedNotice(std::move(word), error));
}

} // namespace qm
