/*
 * Connects the search field and result list to the shared LinkListState, which holds the query and
 * the results. Text typed goes through setQuery into that state and returns as queryChanged
 * through its signal. Signals from the state and the result model lead to updateViewKey, which
 * works out the body to show from their current values, not from the signal received. The state
 * and the display preferences are watched through QPointer, so most methods check for null and
 * fall back to a default.
 */
#include "presentation/view_models/library/search_view_model.h"

#include "presentation/base/navigator.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/widgets/link/windowed_link_model.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QUrl>

namespace qm {

SearchViewModel::SearchViewModel(const ScreenServices& services, LinkListState& state, DisplayPreferences* display,
                                 std::shared_ptr<Navigator> navigator, QObject* parent)
    : ViewModel(services, parent), m_state(&state), m_display(display), m_navigator(std::move(navigator)),
      m_windowed(std::make_unique<WindowedLinkModel>()), m_initialQuery(state.searchText()) {
    m_windowed->setSource(&state.searchResults());
    connect(&state, &LinkListState::searchTextChanged, this, [this] {
        Q_EMIT queryChanged();
        updateViewKey();
    });
    connect(&state, &LinkListState::searchPendingChanged, this, &SearchViewModel::updateViewKey);
    LinkListModel& model = state.searchResults();
    // One read can raise several of these signals. updateViewKey compares its outcome with the
    // last one, so the repeats do not reach the view.
    connect(&model, &LinkListModel::loadingChanged, this, &SearchViewModel::updateViewKey);
    connect(&model, &LinkListModel::errorChanged, this, &SearchViewModel::updateViewKey);
    connect(&model, &LinkListModel::countChanged, this, &SearchViewModel::updateViewKey);
    connect(&model, &QAbstractItemModel::modelReset, this, &SearchViewModel::updateViewKey);
    if (display)
        connect(display, &DisplayPreferences::viewModeChanged, this, &SearchViewModel::viewModeChanged);
    updateViewKey();
}

SearchViewModel::~SearchViewModel() = default;

QString SearchViewModel::cut(const QString& text, int maxLength) {
    if (text.size() <= maxLength)
        return text;
    int end = maxLength;
    // With a limit of 200, a high surrogate at index 199 would lose its partner, so the cut moves
    // back to 199 units. The check on end keeps a limit of 0 from reading index -1.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString SearchViewModel::query() const {
    return m_state ? m_state->searchText() : QString();
}

void SearchViewModel::setQuery(const QString& text) {
    if (!m_state)
        return;
    const QString cutText = cut(text, kMaxQueryLength);
    if (cutText == m_state->searchText()) {
        // The field may hold more than was kept: tell it the kept text again.
        if (cutText != text)
            Q_EMIT queryChanged();
        return;
    }
    // queryChanged is not emitted here; it follows from the state's searchTextChanged, connected
    // in the constructor.
    m_state->setSearchText(cutText);
}

LinkListModel* SearchViewModel::results() const {
    return m_state ? &m_state->searchResults() : nullptr;
}

int SearchViewModel::viewModeIndex() const {
    // Without preferences the index is 1, which agrees with the "normal" that viewMode returns.
    return m_display ? int(m_display->viewMode()) : 1;
}

void SearchViewModel::followCategories(TagCategoryState& catalog) {
    auto names = [this, state = QPointer<TagCategoryState>(&catalog)] {
        if (!state)
            return;
        QHash<QString, QString> byId;
        for (const CategoryEntity& category : state->categories())
            byId.insert(category.id(), category.name());
        m_windowed->setCategoryNames(std::move(byId));
    };
    connect(&catalog, &TagCategoryState::categoriesChanged, this, names);
    // Run once by hand because the connection does not report categories that were loaded earlier.
    names();
}

void SearchViewModel::followCardContext(LinkCardContext::Sources sources) {
    // The context works on *m_windowed. It is declared after m_windowed in the class and so is
    // destroyed before it; keep that order.
    m_cardContext = std::make_unique<LinkCardContext>(std::move(sources), *m_windowed);
    connect(m_cardContext.get(), &LinkCardContext::processingContextChanged, this,
            &SearchViewModel::processingContextChanged);
    // The sources now replace the defaults used without a context, consent granted and not
    // offline, so the bindings have to read both values again.
    Q_EMIT processingContextChanged();
}

bool SearchViewModel::consentGranted() const {
    return m_cardContext ? m_cardContext->consentGranted() : true;
}

bool SearchViewModel::offlineMode() const {
    return m_cardContext && m_cardContext->offlineMode();
}

QString SearchViewModel::viewMode() const {
    return m_display ? m_display->viewModeName() : QStringLiteral("normal");
}

void SearchViewModel::clear() {
    if (m_state)
        m_state->clearSearch();
}

void SearchViewModel::openLink(const QString& linkId) {
    if (linkId.isEmpty() || !m_navigator)
        return;
    // The id is encoded to remain one path segment: "a/b" becomes "a%2Fb". The encoded form is
    // plain ASCII, so Latin-1 loses nothing.
    m_navigator->push(QStringLiteral("/link/") + QString::fromLatin1(QUrl::toPercentEncoding(linkId)));
}

void SearchViewModel::retry() {
    if (!m_state || m_state->searchText().trimmed().isEmpty())
        return;
    // Held as a QPointer because the model may be destroyed before the task gets to use it; the
    // task then skips the read and just clears the flag.
    QPointer<LinkListModel> model = &m_state->searchResults();
    // Set before the read starts, so the error view gives way to "search-loading" at once instead
    // of waiting for the model to report that it is loading.
    m_retrying = true;
    updateViewKey();
    runAction(
        QStringLiteral("SearchScreen"),
        [this, model]() -> QCoro::Task<void> {
            if (model) {
                try {
                    co_await shown(model->refresh());
                } catch (const ViewGone&) {
                    // Passed on without touching any member, unlike the general handler after it.
                    throw;
                } catch (...) {
                    // Without this a failed retry would count as running for good and the body
                    // would stay on "search-loading". The exception is thrown again so that it
                    // still leaves the task as a failure.
                    m_retrying = false;
                    updateViewKey();
                    throw;
                }
            }
            m_retrying = false;
            updateViewKey();
        },
        [](const QString&) { return L10n::instance().current().searchErrorMessage(); });
}

void SearchViewModel::updateViewKey() {
    QString key;
    bool searching = false;
    // Checked first, so a query of spaces shows the prompt even if the model still holds rows.
    if (!m_state || m_state->searchText().trimmed().isEmpty()) {
        key = QStringLiteral("search-prompt");
    } else {
        const LinkListModel& model = m_state->searchResults();
        const bool running = m_state->isSearchPending() || model.isLoading() || m_retrying;
        // With 12 rows shown and a new query pending, the key stays "search-results" and searching
        // is true. With no rows, or with an error set, there is nothing steady to keep and the key
        // becomes "search-loading".
        if (running && model.rowCount() > 0 && !model.error()) {
            // The results shown stay steady while the next query runs; only a quiet line says it runs.
            key = QStringLiteral("search-results");
            searching = true;
        } else if (running)
            key = QStringLiteral("search-loading");
        else if (model.error())
            key = QStringLiteral("search-error");
        else if (model.rowCount() == 0)
            key = QStringLiteral("search-empty");
        else
            key = QStringLiteral("search-results");
    }
    // Both values are compared because searching can change while the key stays "search-results",
    // and the two share one signal.
    if (key == m_viewKey && searching == m_searching)
        return;
    m_viewKey = key;
    m_searching = searching;
    Q_EMIT viewKeyChanged();
}

} // namespace qm
