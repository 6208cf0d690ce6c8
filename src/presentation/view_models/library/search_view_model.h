#pragma once

#include "presentation/base/view_model.h"
#include "presentation/view_models/home/link_card_context.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace qm {

class DisplayPreferences;
class LinkListModel;
class LinkListState;
class Navigator;
class ScreenServices;
class TagCategoryState;
class WindowedLinkModel;

// The search screen. The query is the application's search text, shared with the home list's inline search:
// the field starts with it, every change sets it as typed (cut to kMaxQueryLength), and it stays when the
// screen closes. The results wait until the text has been unchanged for the debounce of the list state;
// a newer query voids the reads of older ones, so a slow older result never replaces a newer one.
//
// The body is named by viewKey: "search-prompt" for a blank query, else "search-loading" until the first
// results arrive, "search-error" (retry reads again), "search-empty" or "search-results". Results already
// shown stay while a newer query runs (searching is true meanwhile) until its own results replace them.
class SearchViewModel : public ViewModel {
    Q_OBJECT
    Q_MOC_INCLUDE("presentation/state/link_list_model.h")
    Q_MOC_INCLUDE("presentation/widgets/link/windowed_link_model.h")
    QML_ELEMENT
    QML_UNCREATABLE("Made by the search route")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString initialQuery READ initialQuery CONSTANT)
    Q_PROPERTY(bool clearVisible READ isClearVisible NOTIFY queryChanged)
    Q_PROPERTY(QString viewKey READ viewKey NOTIFY viewKeyChanged)
    // A query runs while earlier results stay shown: the quiet progress line.
    Q_PROPERTY(bool searching READ isSearching NOTIFY viewKeyChanged)
    // The processing badge's pending reason on the result cards, as on the home list.
    Q_PROPERTY(bool consentGranted READ consentGranted NOTIFY processingContextChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode NOTIFY processingContextChanged)
    Q_PROPERTY(qm::LinkListModel* results READ results CONSTANT)
    // The results as the link list shows them (the window of built rows, category names).
    Q_PROPERTY(qm::WindowedLinkModel* windowedResults READ windowedResults CONSTANT)
    // The list layout: 0 compact, 1 normal, 2 detailed.
    Q_PROPERTY(int viewModeIndex READ viewModeIndex NOTIFY viewModeChanged)
    Q_PROPERTY(QString viewMode READ viewMode NOTIFY viewModeChanged)
    Q_PROPERTY(int maxQueryLength READ maxQueryLength CONSTANT)
public:
    static constexpr int kMaxQueryLength = 200;
    // A tapped result's detail page is pushed on top of the search screen through `navigator`.
    SearchViewModel(const ScreenServices& services, LinkListState& state, DisplayPreferences* display,
                    std::shared_ptr<Navigator> navigator, QObject* parent = nullptr);
    ~SearchViewModel() override;

    QString query() const;
    void setQuery(const QString& text);
    QString initialQuery() const { return m_initialQuery; }
    bool isClearVisible() const { return !query().isEmpty(); }
    QString viewKey() const { return m_viewKey; }
    bool isSearching() const { return m_searching; }
    bool consentGranted() const;
    bool offlineMode() const;
    LinkListModel* results() const;
    WindowedLinkModel* windowedResults() const { return m_windowed.get(); }
    int viewModeIndex() const;
    // The result cards name their categories from `catalog` as it changes.
    void followCategories(TagCategoryState& catalog);
    // The result cards resolve what the home list's cards do (category names, the saver's initials in a team,
    // the processing badge's reasons) from these sources.
    void followCardContext(LinkCardContext::Sources sources);
    QString viewMode() const;
    int maxQueryLength() const { return kMaxQueryLength; }

    // The clear button: the query becomes "".
    Q_INVOKABLE void clear();
    // A tapped result: its detail screen on top of the search.
    Q_INVOKABLE void openLink(const QString& linkId);
    // The error view's retry: the current query is read again.
    Q_INVOKABLE void retry();

    // `text` cut to `maxLength` characters, never inside a surrogate pair.
    static QString cut(const QString& text, int maxLength);

Q_SIGNALS:
    void queryChanged();
    void viewKeyChanged();
    void viewModeChanged();
    void processingContextChanged();

private:
    void updateViewKey();

    QPointer<LinkListState> m_state;
    QPointer<DisplayPreferences> m_display;
    std::shared_ptr<Navigator> m_navigator;
    std::unique_ptr<WindowedLinkModel> m_windowed;
    QString m_initialQuery;
    QString m_viewKey;
    bool m_searching = false;
    std::unique_ptr<LinkCardContext> m_cardContext;
    bool m_retrying = false;
};

} // namespace qm
