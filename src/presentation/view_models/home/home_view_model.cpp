#include "presentation/view_models/home/home_view_model.h"

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/routes/team_factory.h"
#include "app/router.h"
#include "core/config/app_flavor.h"
#include "core/errors/error_text.h"
#include "core/utils/app_logger.h"
#include "core/utils/web_url_policy.h"
#include "core/utils/link_share_subject.h"
#include "app/database_opener.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/team_member_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/sync_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "platform/share_intent/share_intent_service.h"
#include "platform/share_intent/shared_media_record.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/link_outbound_share_service.h"
#include "presentation/helpers/link_share_launcher.h"
#include "presentation/helpers/prompter_link_share_ui.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/app_mode_state.h"
#include "presentation/providers/pending_add_link_prefill.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/providers/share_settings.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/providers/user_settings_notifier.h"
#include "domain/usecases/capture_privacy.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/app_update.h"
#include "presentation/state/app_update_dismissed_version_notifier.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/current_user_reader.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_query.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/view_models/team/team_sheets.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/team_members_model.h"
#include "presentation/state/update_banner_state.h"
#include "presentation/state/workspace_scope.h"
#include "presentation/view_models/home/home_filter_bar.h"
#include "presentation/view_models/home/home_rules.h"
#include "presentation/view_models/home/link_card_context.h"
#include "presentation/view_models/link_detail/article_reader_text.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/view_models/link_detail/article_reader_view_model.h"
#include "app/routes/link_detail_routes.h"
#include "presentation/widgets/link/windowed_link_model.h"

#include <QCoroSignal>
#include <QHash>
#include <QTimer>

namespace qm {

namespace {
const QString kTag = QStringLiteral("HomeScreen");

const AppLocalizations& catalog() {
    return L10n::instance().current();
}

template <typename T> T* tryGet(const std::function<T&()>& get) {
    try {
        return &get();
    } catch (...) {
        return nullptr;
    }
}
} // namespace

HomeViewModel::HomeViewModel(AppContainer& container, Hooks hooks, Clock& clock, QObject* parent)
    : ViewModel(container.screenServices(), parent), m_container(container), m_hooks(std::move(hooks)),
      m_clock(clock), m_lists(container.linkListState()), m_links(std::make_unique<WindowedLinkModel>()),
      m_filterBar(std::make_unique<HomeFilterBar>(container)) {
    // The list: the link list or the search results, each change of them reported as a change of the view.
    for (LinkListModel* model : {&m_lists.list(), &m_lists.searchResults()}) {
        connect(model, &LinkListModel::loadingChanged, this, &HomeViewModel::listChanged);
        connect(model, &LinkListModel::errorChanged, this, &HomeViewModel::listChanged);
        connect(model, &LinkListModel::countChanged, this, &HomeViewModel::listChanged);
    }
    connect(&m_lists, &LinkListState::searchPendingChanged, this, &HomeViewModel::listChanged);
    connect(&m_lists.list(), &LinkListModel::windowUpdated, this, &HomeViewModel::scheduleCount);
    connect(&m_lists.searchResults(), &LinkListModel::windowUpdated, this, [this] {
        if (showingSearch())
            scheduleCount();
    });
    connect(&m_lists.list(), &QAbstractItemModel::modelReset, this, &HomeViewModel::scheduleCount);
    connect(&m_lists.list(), &LinkListModel::countChanged, this, &HomeViewModel::scheduleCount);
    for (QObject* source : {static_cast<QObject*>(&m_lists.filter()), static_cast<QObject*>(&m_lists.sort()),
                            static_cast<QObject*>(&m_lists.privateOnly())}) {
        connect(source, SIGNAL(changed()), this, SIGNAL(filtersChangedChanged()));
    }
    updateShownSource();

    DisplayPreferences& display = container.displayPreferences();
    connect(&display, &DisplayPreferences::viewModeChanged, this, &HomeViewModel::viewModeChanged);

    if (CurrentUser* user = tryGet<CurrentUser>([&]() -> CurrentUser& { return container.currentUser(); }))
        connect(user, &CurrentUser::changed, this, &HomeViewModel::sessionChanged);
    connect(&container.connectivityState(), &ConnectivityState::changed, this, &HomeViewModel::connectivityChanged);
    if (SyncStatusState* status =
            tryGet<SyncStatusState>([&]() -> SyncStatusState& { return container.syncStatus(); }))
        connect(status, &SyncStatusState::statusChanged, this, &HomeViewModel::syncingChanged);
    connect(&container.shareIntake(), &ShareIntakeReactions::returnPendingChanged, this,
            &HomeViewModel::returnPendingChanged);

    ClipboardDetection& clipboard = container.clipboardDetection();
    connect(&clipboard, &ClipboardDetection::contentChanged, this, &HomeViewModel::onClipboardChanged);
    if (clipboard.offered())
        onClipboardChanged();

    connect(&container.updateBanner(), &UpdateBannerState::changed, this, &HomeViewModel::updateChanged);
    connect(&container.appUpdate(), &AppUpdate::changed, this, &HomeViewModel::updateChanged);

    ActiveWorkspace& active = container.activeWorkspace();
    connect(&active, &ActiveWorkspace::changed, this, [this] {
        logWorkspaceFailure();
        Q_EMIT workspaceChanged();
    });
    logWorkspaceFailure();
    // The footer names the personal workspace in the interface language: a switch renames it at once.
    connect(&L10n::instance(), &L10n::catalogChanged, this, &HomeViewModel::workspaceChanged);
    m_cardContext = std::make_unique<LinkCardContext>(LinkCardContext::containerSources(container), *m_links);
    connect(m_cardContext.get(), &LinkCardContext::processingContextChanged, this,
            &HomeViewModel::processingContextChanged);
    scheduleCount();
}

HomeViewModel::~HomeViewModel() {
    if (m_reader)
        m_reader->disconnect(this);
    // The windowed model lets go of its source before the state it watches.
    m_links->setSource(nullptr);
}

std::unique_ptr<HomeViewModel> HomeViewModel::make(AppContainer& container) {
    return std::make_unique<HomeViewModel>(container, containerHooks(container), container.clock());
}

HomeViewModel::Hooks HomeViewModel::containerHooks(AppContainer& container) {
    AppContainer* c = &container;
    Hooks hooks;
    hooks.push = [c](const QString& address, const QVariant& extra) { c->router().push(address, extra); };
    hooks.backgroundSync = [c]() -> QCoro::Task<void> {
        if (!c->hasBackend())
            co_return;
        co_await c->syncTrigger().triggerBackgroundSync();
    };
    hooks.userSync = [c]() -> QCoro::Task<std::optional<QString>> {
        if (!c->hasBackend() || !isSyncableUser(c->signedInUserId()))
            co_return std::nullopt;
        QPointer<SyncStatusState> status(&c->syncStatus());
        // The engine records a failure in the status instead of throwing it.
        co_await c->syncTrigger().triggerUserSync();
        // A run already going takes the request over (one more follows it): its end is what the user sees.
        while (status && status->syncing())
            co_await qCoro(status.data(), &SyncStatusState::statusChanged);
        if (!status)
            co_return std::nullopt;
        const QString error = status->errorMessage();
        if (!error.isEmpty())
            co_return error;
        if (!status->failedPhases().isEmpty())
            co_return QString();
        co_return std::nullopt;
    };
    hooks.clipboardCheck = [c]() -> QCoro::Task<void> { co_await c->clipboardDetection().checkOnResume(); };
    hooks.saveFromPrefill = [c](SharePrefillSaveRequest request) -> QCoro::Task<void> {
        co_await c->shareIntentService().saveFromPrefill(std::move(request));
    };
    hooks.storeSharedFile = [c](SharedMediaRecord record) -> QCoro::Task<void> {
        co_await c->shareIntentService().processSharedFile(std::move(record));
    };
    hooks.defaultSaveWorkspaceId = [c] {
        const std::optional<QString> stored = c->defaultSaveWorkspace().workspaceId();
        if (stored && !stored->isEmpty())
            return *stored;
        const std::optional<QString> user = c->signedInUserId();
        return user.value_or(kGuestUserId);
    };
    hooks.initialIsPrivateFor = [c](const QString& sourceType) {
        // The user's own defaults: the synced settings where there are some, else the device's copy of them.
        if (c->hasBackend()) {
            try {
                return c->userSettings().initialIsPrivateFor(sourceType);
            } catch (...) {
            }
        }
        const UserSettingsEntity settings = UserSettingsLocalCopy(c->preferences())
                                                .read(c->signedInUserId().value_or(kGuestUserId), c->clock().now());
        return CapturePrivacy::initialIsPrivateFor(sourceType, settings.defaultFilesPrivate(),
                                                   settings.defaultLinksPrivate());
    };
    hooks.toggleFavorite = [c](QString linkId) -> QCoro::Task<void> {
        const std::shared_ptr<LinkState> state = c->linkState(linkId);
        co_await state->actions().toggleFavorite();
    };
    hooks.shareLink = [c](QString linkId) -> QCoro::Task<void> {
        const std::optional<LinkEntity> link =
            co_await c->linkRepository().getLinkById(linkId, c->signedInUserId().value_or(kGuestUserId));
        if (!link)
            co_return;
        auto ui = std::make_unique<PrompterLinkShareUi>(c->screenServices().prompter());
        LinkShareSubject subject;
        subject.id = link->id();
        subject.title = link->title();
        subject.url = link->url();
        subject.sourceType = link->sourceType();
        subject.localMediaPath = link->localMediaPath();
        subject.contentSummary = link->contentSummary();
        subject.description = link->description();
        co_await launchLinkShare(QPointer<LinkShareUi>(ui.get()), std::move(subject), &c->screenServices().linkShare());
    };
    hooks.returnToSharingApp = []() -> QCoro::Task<void> { co_await qm::returnToSharingApp(); };
    // A desktop window is not stacked over the program that shared into it (that program keeps its own
    // window), so there is nothing to go back to and the arrow would do nothing.
    hooks.canReturnToSharingApp = [] { return false; };
    hooks.openWorkspaceSwitcher = [c] {
        // The switcher is a sheet over the window; its helper goes once the sheet has closed.
        [](TeamSheets* sheets) -> QCoro::Task<void> {
            co_await sheets->showWorkspaceSwitcherSheet();
            sheets->deleteLater();
        }(new TeamSheets(teamSheetsDependencies(*c)));
    };
    hooks.loadLink = [c](QString linkId) -> QCoro::Task<std::optional<LinkEntity>> {
        co_return co_await c->linkRepository().getLinkById(linkId, c->signedInUserId().value_or(kGuestUserId));
    };
    hooks.readerServices = [c](QString linkId) {
        // The detail page's read-aloud services: the same voice, cache and stored speed.
        return linkDetailDependencies(*c, linkId).reader;
    };
    hooks.markRead = [c](QString linkId) -> QCoro::Task<void> {
        const std::shared_ptr<LinkState> state = c->linkState(linkId);
        co_await state->actions().markRead();
    };
    return hooks;
}

// --- the list ---------------------------------------------------------------------------------------------

bool HomeViewModel::showingSearch() const {
    return m_searchOpen && !m_searchText.trimmed().isEmpty();
}

LinkListModel& HomeViewModel::shownModel() const {
    return showingSearch() ? m_lists.searchResults() : m_lists.list();
}

void HomeViewModel::updateShownSource() {
    LinkListModel* wanted = &shownModel();
    if (m_links->source() != wanted) {
        m_links->setSource(wanted);
        Q_EMIT listChanged();
        scheduleCount();
    }
}

QString HomeViewModel::listState() const {
    const LinkListModel& model = shownModel();
    if (model.error())
        return QStringLiteral("error");
    const bool waiting = model.rowCount() == 0 && (model.isLoading() || (showingSearch() && m_lists.isSearchPending()) ||
                                                   !model.request());
    if (waiting && model.isLoading())
        return QStringLiteral("loading");
    if (showingSearch() && m_lists.isSearchPending() && model.rowCount() == 0)
        return QStringLiteral("loading");
    if (model.rowCount() == 0)
        return showingSearch() ? QStringLiteral("searchEmpty") : QStringLiteral("empty");
    return QStringLiteral("ready");
}

QString HomeViewModel::errorText() const {
    return shownModel().errorText();
}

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
        m_countAgain = false;
        LinkListModel& list = shownModel();
        const std::optional<LinkListRequest> request = list.request();
        int count = 0;
        if (request && !list.canFetchMore({})) {
            // Every row is read: the model holds the whole list.
            count = list.rowCount();
        } else if (request) {
            try {
                DatabaseOpener* opener = m_container.database();
                AppDatabase* database = opener ? opener->appDatabase() : nullptr;
                if (database) {
                    const SqlStatement ids = LinkListQuery(*request).allIds();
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
                AppLogger::error(QStringLiteral("Counting the home list failed"), kTag,
                                 {std::current_exception(), {}, {}, {}});
                count = shownModel().rowCount();
            }
        }
        if (count != m_linkCount) {
            m_linkCount = count;
            Q_EMIT linkCountChanged();
        }
    } while (m_countAgain);
    m_countRunning = false;
}

bool HomeViewModel::filtersChanged() const {
    return home::filtersChanged(m_lists.filter().filter(), m_lists.privateOnly().enabled(), m_lists.sort().sort());
}

// --- values of the app bar, banners and footer --------------------------------------------------------------

int HomeViewModel::viewMode() const {
    return int(m_container.displayPreferences().viewMode());
}

bool HomeViewModel::isGuest() const {
    try {
        return m_container.currentUser().isGuest();
    } catch (...) {
        return true;
    }
}

bool HomeViewModel::isOnline() const {
    return m_container.connectivityState().online();
}

bool HomeViewModel::consentGranted() const {
    return m_cardContext->consentGranted();
}

bool HomeViewModel::offlineMode() const {
    return m_cardContext->offlineMode();
}

bool HomeViewModel::isSyncing() const {
    try {
        return m_container.syncStatus().syncing();
    } catch (...) {
        return false;
    }
}

bool HomeViewModel::returnPending() const {
    return m_container.shareIntake().returnPending() && m_hooks.canReturnToSharingApp &&
           m_hooks.canReturnToSharingApp();
}

QString HomeViewModel::appName() const {
    const QString name = AppFlavor::appName();
    return name.isEmpty() ? QStringLiteral("Quillmere") : name;
}

bool HomeViewModel::clipboardOffered() const {
    return m_container.clipboardDetection().offered();
}

QString HomeViewModel::clipboardType() const {
    return m_container.clipboardDetection().type();
}

QString HomeViewModel::clipboardPreview() const {
    const std::optional<ClipboardContent>& content = m_container.clipboardDetection().content();
    return content ? home::clipboardPreview(content->url, content->rawText) : QString();
}

bool HomeViewModel::updateBannerShown() const {
    return m_container.updateBanner().shouldShow() && !m_container.appUpdate().latestVersion().isEmpty();
}

QString HomeViewModel::latestVersion() const {
    return m_container.appUpdate().latestVersion();
}

bool HomeViewModel::updateActionShown() const {
    const AppUpdate& update = m_container.appUpdate();
    return !update.storeUrl().isEmpty() || !update.downloadUrl().isEmpty();
}

QString HomeViewModel::workspaceLabel() const {
    ActiveWorkspace& active = m_container.activeWorkspace();
    std::optional<WorkspaceEntity> shown = active.value();
    if (!shown)
        shown = personalWorkspaceEntity(m_container.signedInUserId().value_or(kGuestUserId));
    if (shown->kind() == QLatin1String("personal"))
        return catalog().workspaceMyLinks();
    return shown->name() && !shown->name()->isEmpty() ? *shown->name() : shown->id();
}

void HomeViewModel::logWorkspaceFailure() {
    // Once per failure: the footer's label is read on every redraw.
    ActiveWorkspace& active = m_container.activeWorkspace();
    const std::exception_ptr error = active.isFailed() ? active.error() : std::exception_ptr();
    if (error == m_loggedWorkspaceError)
        return;
    m_loggedWorkspaceError = error;
    if (error)
        AppLogger::error(QStringLiteral("activeWorkspaceProvider error — showing fallback footer"),
                         QStringLiteral("WorkspaceListFooter"), {error, {}, {}, {}});
}

bool HomeViewModel::isTeamWorkspace() const {
    return m_container.activeWorkspace().isTeam();
}

QString HomeViewModel::languageCode() const {
    return L10n::instance().localeName().section(QLatin1Char('_'), 0, 0);
}

// --- actions ------------------------------------------------------------------------------------------------

void HomeViewModel::onResumed() {
    if (!m_resumeSeen) {
        m_resumeSeen = true;
        return;
    }
    // Both start at once; neither waits for the other.
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await m_hooks.backgroundSync(); },
              [](const QString& error) { return catalog().homeSyncFailed(error); });
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await m_hooks.clipboardCheck(); },
              [](const QString& error) { return error; });
}

void HomeViewModel::toggleSearch() {
    platform().lightHaptic();
    m_searchOpen = !m_searchOpen;
    if (!m_searchOpen) {
        m_searchText.clear();
        m_lists.clearSearch();
    }
    Q_EMIT searchChanged();
    updateShownSource();
    if (m_searchOpen)
        Q_EMIT focusSearch();
}

void HomeViewModel::setSearchText(const QString& text) {
    const QString cut = home::cutSearchText(text);
    if (cut == m_searchText)
        return;
    m_searchText = cut;
    m_lists.setSearchText(cut);
    Q_EMIT searchChanged();
    updateShownSource();
    Q_EMIT listChanged();
}

void HomeViewModel::setViewMode(int mode) {
    const int clamped = qBound(0, mode, 2);
    const auto viewMode = ViewMode(clamped);
    m_container.displayPreferences().setViewMode(viewMode);
    static const char* const names[] = {"compact", "normal", "detailed"};
    const QString name = QString::fromLatin1(names[clamped]);
    runAction(
        kTag,
        [this, name]() -> QCoro::Task<void> {
            UserSettingsNotifier* settings =
                tryGet<UserSettingsNotifier>([&]() -> UserSettingsNotifier& { return m_container.userSettings(); });
            if (settings)
                co_await shown(settings->updateViewMode(name));
        },
        [](const QString& error) { return error; });
}

void HomeViewModel::openLink(const QString& linkId) {
    if (!linkId.isEmpty())
        m_hooks.push(QStringLiteral("/link/") + linkId, {});
}

void HomeViewModel::openFilter() {
    m_hooks.push(QStringLiteral("/filter"), {});
}

void HomeViewModel::openAccount() {
    m_hooks.push(QStringLiteral("/account"), {});
}

void HomeViewModel::openSettings() {
    m_hooks.push(QStringLiteral("/settings"), {});
}

void HomeViewModel::openWorkspaceSwitcher() {
    if (isGuest())
        return;
    if (m_hooks.openWorkspaceSwitcher)
        m_hooks.openWorkspaceSwitcher();
}

void HomeViewModel::addLink() {
    openAddLink(std::nullopt);
}

void HomeViewModel::openAddLink(std::optional<PendingAddLinkPrefill> prefill) {
    AddLinkSessionNotifier& session = m_container.addLinkSession();
    if (!session.isIdle()) {
        if (!prefill) {
            // Nothing is queued: the notice says only that the editor is open.
            snack(catalog().homeAddLinkEditorOpen());
            return;
        }
        const AddLinkIntakeOutcome outcome = session.request(*prefill);
        if (outcome == AddLinkIntakeOutcome::queued)
            snack(catalog().shareAddLinkBusySnackbar());
        return;
    }
    m_hooks.push(QStringLiteral("/link/new"), prefill ? QVariant::fromValue(*prefill) : QVariant());
}

QString HomeViewModel::linkUrl(const QString& linkId) const {
    const LinkListModel& model = shownModel();
    const QStringList ids = model.ids();
    const int row = int(ids.indexOf(linkId));
    if (row < 0)
        return {};
    return model.data(model.index(row), LinkListModel::UrlRole).toString();
}

bool HomeViewModel::isFavorite(const QString& linkId) const {
    const LinkListModel& model = shownModel();
    const int row = int(model.ids().indexOf(linkId));
    return row >= 0 && model.data(model.index(row), LinkListModel::IsFavoriteRole).toBool();
}

void HomeViewModel::longPressLink(const QString& linkId, QPointF position) {
    longPressNow(linkId, position);
}

QCoro::Task<void> HomeViewModel::longPressNow(QString linkId, QPointF position) {
    QPointer<HomeViewModel> self(this);
    std::optional<LinkEntity> link;
    if (m_hooks.loadLink) {
        try {
            link = co_await m_hooks.loadLink(linkId);
        } catch (...) {
            // The menu still works from the row's own values.
            AppLogger::error(QStringLiteral("Reading the pressed link failed"), kTag,
                             {std::current_exception(), {}, {}, {}});
        }
        if (!self)
            co_return;
    }
    if (link && m_hooks.readerServices && article_reader::articleReaderScript(*link)) {
        startReading(*link);
        co_return;
    }
    showLinkMenu(linkId, position);
}

void HomeViewModel::startReading(const LinkEntity& link) {
    ArticleReaderServices services = m_hooks.readerServices(link.id());
    if (!services.makeEngine) {
        showLinkMenu(link.id(), {});
        return;
    }
    if (m_reader) {
        // Another link was being read: its bar goes without counting that link as read.
        m_reader->disconnect(this);
        m_reader->stop();
        m_reader.release()->deleteLater();
    }
    const QString source = QStringLiteral("original");
    const QString locale = article_reader::articleSpeechLocale(L10n::instance().localeName(), link, source);
    m_reader = std::make_unique<ArticleReaderViewModel>(link, source, locale, std::move(services));
    const QString linkId = link.id();
    connect(m_reader.get(), &ArticleReaderViewModel::ended, this,
            [this, linkId](bool finished) { onReaderEnded(linkId, finished); });
    Q_EMIT readerChanged();
    QPointer<ArticleReaderViewModel> reader(m_reader.get());
    // It starts once the bar is on screen, unless it was replaced or ended before.
    QTimer::singleShot(0, this, [this, reader] {
        if (reader && reader == m_reader.get())
            reader->start();
    });
}

void HomeViewModel::onReaderEnded(const QString& linkId, bool finished) {
    if (m_reader) {
        m_reader->disconnect(this);
        m_reader.release()->deleteLater();
    }
    Q_EMIT readerChanged();
    // Only the bar's own End read counts the link as read; a cancelled or failed reading does not.
    if (finished && m_hooks.markRead)
        runAction(kTag, [this, linkId]() -> QCoro::Task<void> { co_await m_hooks.markRead(linkId); },
                  [](const QString& error) { return error; });
}

void HomeViewModel::showLinkMenu(const QString& linkId, QPointF position) {
    QList<AdaptiveMenuItem> items;
    QPointer<HomeViewModel> self(this);
    if (!linkUrl(linkId).isEmpty())
        items.append({catalog().homeContextMenuOpen(), QStringLiteral("open_in_browser"), [self, linkId] {
                          if (self)
                              self->openInBrowser(linkId);
                      }});
    items.append({catalog().actionShare(), QStringLiteral("share"), [self, linkId] {
                      if (self)
                          self->shareLink(linkId);
                  }});
    items.append({catalog().homeContextMenuEdit(), QStringLiteral("edit"), [self, linkId] {
                      if (self)
                          self->editLink(linkId);
                  }});
    const bool favorite = isFavorite(linkId);
    items.append({favorite ? catalog().actionUnfavorite() : catalog().actionFavorite(),
                  favorite ? QStringLiteral("favorite") : QStringLiteral("favorite_border"), [self, linkId] {
                      if (self)
                          self->toggleFavorite(linkId);
                  }});
    prompter().showContextMenu(items, position);
}

void HomeViewModel::openInBrowser(const QString& linkId) {
    const QString url = linkUrl(linkId).trimmed();
    if (!isSafeWebUrl(url))
        return; // an address that is no web address is ignored
    if (!platform().openWebUrl(url))
        snack(catalog().snackbarCouldNotOpenLink(), true);
}

void HomeViewModel::editLink(const QString& linkId) {
    m_hooks.push(QStringLiteral("/link/") + linkId + QStringLiteral("/edit"), {});
}

void HomeViewModel::shareLink(const QString& linkId) {
    runAction(kTag, [this, linkId]() -> QCoro::Task<void> { co_await shown(m_hooks.shareLink(linkId)); },
              [](const QString&) { return catalog().linkShareFailed(); });
}

void HomeViewModel::toggleFavorite(const QString& linkId) {
    platform().lightHaptic();
    runAction(kTag, [this, linkId]() -> QCoro::Task<void> { co_await shown(m_hooks.toggleFavorite(linkId)); },
              [](const QString& error) { return error; });
}

void HomeViewModel::refresh() {
    refreshNow();
}

QCoro::Task<void> HomeViewModel::refreshNow() {
    QPointer<HomeViewModel> self(this);
    m_refreshing = true;
    Q_EMIT syncingChanged();
    std::optional<QString> failure;
    try {
        if (m_hooks.userSync)
            failure = co_await m_hooks.userSync();
    } catch (...) {
        failure = userErrorText(std::current_exception());
        AppLogger::error(QStringLiteral("Sync failed during pull-to-refresh"), kTag,
                         {std::current_exception(), {}, {}, {}});
    }
    if (!self)
        co_return;
    m_refreshing = false;
    Q_EMIT syncingChanged();
    if (failure)
        snack(failure->isEmpty() ? catalog().homeSyncIncomplete() : catalog().homeSyncFailed(*failure), true);
    try {
        co_await shownModel().refresh();
    } catch (...) {
        // The list reports its own failure.
    }
}

void HomeViewModel::retry() {
    LinkListModel& model = shownModel();
    model.refresh();
}

void HomeViewModel::onClipboardChanged() {
    m_clipboardTimer.cancel();
    if (m_container.clipboardDetection().offered()) {
        // The offer withdraws itself after 8 seconds, as a dismiss would.
        QPointer<HomeViewModel> self(this);
        m_clipboardTimer = m_clock.schedule(std::chrono::milliseconds(home::kClipboardOfferMs), [self] {
            if (self)
                self->dismissClipboard();
        });
    }
    Q_EMIT clipboardChanged();
}

void HomeViewModel::acceptClipboard() {
    m_clipboardTimer.cancel();
    const std::optional<ClipboardContent> content = m_container.clipboardDetection().accept();
    if (!content)
        return;
    const QString url = content->url.value_or(QString()).trimmed();
    if (url.isEmpty()) {
        // A copied document or image path: the file goes to the share intake exactly as a dropped file does.
        const std::optional<QString> path = home::clipboardFilePath(content->rawText);
        if (!path) {
            snack(catalog().homeClipboardFileMissing(), true);
            return;
        }
        SharedMediaRecord record;
        record.type = SharedMediaRecord::Type::file;
        record.path = *path;
        runAction(kTag, [this, record]() -> QCoro::Task<void> { co_await m_hooks.storeSharedFile(record); },
                  [](const QString& error) { return catalog().homeLinkSaveFailed(error); });
        return;
    }
    if (m_container.shareBehaviour().behaviour() != ShareBehaviour::showDialog) {
        const QString sourceType = QStringLiteral("clipboard");
        SharePrefillSaveRequest request{url, m_hooks.defaultSaveWorkspaceId(), m_hooks.initialIsPrivateFor(sourceType),
                                        sourceType};
        runAction(kTag, [this, request]() -> QCoro::Task<void> { co_await m_hooks.saveFromPrefill(request); },
                  [](const QString& error) { return catalog().homeLinkSaveFailed(error); });
        return;
    }
    PendingAddLinkPrefill prefill;
    prefill.url = url;
    prefill.sourceType = QStringLiteral("clipboard");
    prefill.hasAttachment = false;
    openAddLink(prefill);
}

void HomeViewModel::dismissClipboard() {
    m_clipboardTimer.cancel();
    m_container.clipboardDetection().dismiss();
}

void HomeViewModel::dismissUpdate() {
    const QString version = m_container.appUpdate().latestVersion();
    if (version.isEmpty())
        return;
    runAction(kTag,
              [this, version]() -> QCoro::Task<void> {
                  try {
                      co_await m_container.appUpdateDismissedVersion().dismiss(version);
                  } catch (...) {
                      // Storing the dismissed version may fail; the banner is gone for this run anyway.
                  }
              },
              [](const QString& error) { return error; });
}

void HomeViewModel::update() {
    const AppUpdate& update = m_container.appUpdate();
    if (!update.storeUrl().isEmpty()) {
        if (home::isOpenableStoreUrl(update.storeUrl()))
            platform().openWebUrl(update.storeUrl());
        return;
    }
    if (const std::optional<QUrl> page = home::localizedAppsDownloadUrl(update.downloadUrl(), languageCode()))
        platform().openWebUrl(page->toString(QUrl::FullyEncoded));
}

void HomeViewModel::openReleaseNotes() {
    platform().openWebUrl(home::releaseNotesUri(home::websiteRoot(), languageCode()).toString());
}

void HomeViewModel::openShareHelp() {
    platform().openWebUrl(home::shareHelpPageUri(home::websiteRoot(), languageCode()).toString());
}

void HomeViewModel::goBackToSharingApp() {
    m_container.shareIntake().clearReturnPending();
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await m_hooks.returnToSharingApp(); },
              [](const QString& error) { return error; });
}

void HomeViewModel::snack(const QString& text, bool error) {
    prompter().showSnackBar({text, error, {}, {}});
}

} // namespace qm
