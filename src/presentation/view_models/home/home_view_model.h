#pragma once

#include "core/utils/clock.h"
#include "presentation/base/view_model.h"
#include "presentation/view_models/home/home_services.h"

#include <QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>

namespace qm {

class ArticleReaderViewModel;
class HomeFilterBar;
class LinkEntity;
class LinkListModel;
class WindowedLinkModel;
struct PendingAddLinkPrefill;

// The home screen: the links of the active workspace in one of three layouts with search, filters and the
// banners around them. It reads the library's state objects and changes them only through their own calls.
//
// The list shown is the search results while the search is open with a non-blank text, else the link list;
// the app bar counts the links shown. The first return of the application to the foreground is only noted;
// every later one starts a background sync (unless automatic sync is off) and a clipboard check.
class HomeViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router makes the home page's view model")
    Q_MOC_INCLUDE("presentation/widgets/link/windowed_link_model.h")
    Q_MOC_INCLUDE("presentation/view_models/home/home_filter_bar.h")
    Q_MOC_INCLUDE("presentation/view_models/link_detail/article_reader_view_model.h")
    Q_PROPERTY(qm::WindowedLinkModel* links READ links CONSTANT)
    Q_PROPERTY(qm::HomeFilterBar* filterBar READ filterBar CONSTANT)
    // "loading", "error", "empty" (the onboarding panel), "searchEmpty" or "ready".
    Q_PROPERTY(QString listState READ listState NOTIFY listChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY listChanged)
    Q_PROPERTY(int linkCount READ linkCount NOTIFY linkCountChanged)
    Q_PROPERTY(bool filtersChanged READ filtersChanged NOTIFY filtersChangedChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchChanged)
    Q_PROPERTY(int viewMode READ viewMode NOTIFY viewModeChanged)
    Q_PROPERTY(bool guest READ isGuest NOTIFY sessionChanged)
    Q_PROPERTY(bool online READ isOnline NOTIFY connectivityChanged)
    Q_PROPERTY(bool consentGranted READ consentGranted NOTIFY processingContextChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode NOTIFY processingContextChanged)
    Q_PROPERTY(bool syncing READ isSyncing NOTIFY syncingChanged)
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY syncingChanged)
    // The back arrow to the program that shared: a share waits to return and this platform can return.
    Q_PROPERTY(bool returnPending READ returnPending NOTIFY returnPendingChanged)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    // The clipboard offer.
    Q_PROPERTY(bool clipboardOffered READ clipboardOffered NOTIFY clipboardChanged)
    Q_PROPERTY(QString clipboardType READ clipboardType NOTIFY clipboardChanged)
    Q_PROPERTY(QString clipboardPreview READ clipboardPreview NOTIFY clipboardChanged)
    // The update banner.
    Q_PROPERTY(bool updateBannerShown READ updateBannerShown NOTIFY updateChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY updateChanged)
    Q_PROPERTY(bool updateActionShown READ updateActionShown NOTIFY updateChanged)
    // The workspace footer.
    Q_PROPERTY(QString workspaceLabel READ workspaceLabel NOTIFY workspaceChanged)
    Q_PROPERTY(bool teamWorkspace READ isTeamWorkspace NOTIFY workspaceChanged)
    // The read-aloud bar of the link being read, none while no link is read.
    Q_PROPERTY(qm::ArticleReaderViewModel* reader READ reader NOTIFY readerChanged)
public:
    explicit HomeViewModel(HomeServices services, QObject* parent = nullptr);
    ~HomeViewModel() override;

    WindowedLinkModel* links() const { return m_links.get(); }
    HomeFilterBar* filterBar() const { return m_filterBar.get(); }
    QString listState() const;
    QString errorText() const;
    int linkCount() const { return m_linkCount; }
    bool filtersChanged() const;
    bool searchOpen() const { return m_searchOpen; }
    QString searchText() const { return m_searchText; }
    int viewMode() const;
    bool isGuest() const;
    bool isOnline() const;
    bool consentGranted() const;
    bool offlineMode() const;
    bool isSyncing() const;
    bool isRefreshing() const { return m_refreshing; }
    bool returnPending() const;
    QString appName() const;
    bool clipboardOffered() const;
    QString clipboardType() const;
    QString clipboardPreview() const;
    bool updateBannerShown() const;
    QString latestVersion() const;
    bool updateActionShown() const;
    QString workspaceLabel() const;
    bool isTeamWorkspace() const;
    ArticleReaderViewModel* reader() const { return m_reader.get(); }
    // Whether the list shows search results now.
    bool showingSearch() const;

    // The application became active ("resumed").
    Q_INVOKABLE void onResumed();
    Q_INVOKABLE void toggleSearch();
    // Every edit of the search field; longer texts are cut to 200 characters.
    Q_INVOKABLE void setSearchText(const QString& text);
    Q_INVOKABLE void setViewMode(int mode);
    Q_INVOKABLE void openLink(const QString& linkId);
    Q_INVOKABLE void openFilter();
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openWorkspaceSwitcher();
    // The add button, the onboarding panel's paste action and Ctrl+N.
    Q_INVOKABLE void addLink();
    // A long press (or right click) on a row, at `position` in window coordinates: a link with text to read
    // starts the read-aloud bar, any other opens the link menu.
    Q_INVOKABLE void longPressLink(const QString& linkId, QPointF position);
    // The link menu at `position` in window coordinates.
    Q_INVOKABLE void showLinkMenu(const QString& linkId, QPointF position);
    Q_INVOKABLE void openInBrowser(const QString& linkId);
    Q_INVOKABLE void editLink(const QString& linkId);
    Q_INVOKABLE void shareLink(const QString& linkId);
    Q_INVOKABLE void toggleFavorite(const QString& linkId);
    // Asks as the detail page does, then deletes the link.
    Q_INVOKABLE void deleteLink(const QString& linkId);
    // Pull to refresh (also the wheel at the list's top, F5, Ctrl+R and the menu's Refresh): a sync, then the
    // list is read again; the gesture always ends. Ignored while a pull runs.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void acceptClipboard();
    Q_INVOKABLE void dismissClipboard();
    Q_INVOKABLE void dismissUpdate();
    Q_INVOKABLE void update();
    Q_INVOKABLE void openReleaseNotes();
    Q_INVOKABLE void openShareHelp();
    Q_INVOKABLE void goBackToSharingApp();

    // Opens the editor, or, while an editor is busy, queues the prefill (a notice says so) or, with nothing to
    // queue, only says that the editor is open.
    void openAddLink(std::optional<PendingAddLinkPrefill> prefill);
    // Runs the refresh; completes when the list is read again. For tests and the QML action.
    QCoro::Task<void> refreshNow();
    // The long press; completes when the bar or the menu is shown. For tests and the QML action.
    QCoro::Task<void> longPressNow(QString linkId, QPointF position);

Q_SIGNALS:
    void listChanged();
    void linkCountChanged();
    void filtersChangedChanged();
    void searchChanged();
    void viewModeChanged();
    void sessionChanged();
    void connectivityChanged();
    void processingContextChanged();
    void syncingChanged();
    void returnPendingChanged();
    void clipboardChanged();
    void updateChanged();
    void workspaceChanged();
    void readerChanged();
    // The search field should take the keyboard focus (the search opened).
    void focusSearch();

private:
    LinkListModel& shownModel() const;
    void updateShownSource();
    void scheduleCount();
    QCoro::Task<void> countLinks();
    void onClipboardChanged();
    void logWorkspaceFailure();
    QString languageCode() const;
    QString linkUrl(const QString& linkId) const;
    bool isFavorite(const QString& linkId) const;
    void snack(std::function<QString()> word, bool error = false);
    void startReading(const LinkEntity& link);
    void onReaderEnded(const QString& linkId, bool finished);

    HomeServices m_services;
    LinkListState& m_lists;
    std::unique_ptr<WindowedLinkModel> m_links;
    std::unique_ptr<HomeFilterBar> m_filterBar;
    bool m_searchOpen = false;
    QString m_searchText;
    bool m_resumeSeen = false;
    bool m_refreshing = false;
    int m_linkCount = 0;
    bool m_countRunning = false;
    bool m_countAgain = false;
    TimerHandle m_clipboardTimer;
    std::exception_ptr m_loggedWorkspaceError;
    std::unique_ptr<ArticleReaderViewModel> m_reader;
    std::unique_ptr<LinkCardContext> m_cardContext;
};

} // namespace qm
