/*
 * Turns the application's shared states into values for the settings page and carries the page's
 * changes back to them. The getters keep no copies: they ask the injected states at the moment of
 * the call and fall back to a fixed value when a state is null. The setters write to a state,
 * whose own signal, wired up once during construction, then makes the page read again. Changes
 * that also belong to the user settings run as coroutines started through one helper. The about
 * block reads from a separate facts object that the view model owns and disposes of.
 */
#include "presentation/view_models/settings/settings_view_model.h"

#include "core/errors/error_text.h"
#include "core/utils/app_logger.h"
#include "domain/entities/ai_consent_status.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/base/theme_mode.h"
#include "presentation/base/platform_actions.h"
#include "presentation/config/link_sort_catalog.h"
#include "presentation/helpers/system_share.h"
#include "presentation/helpers/ai_consent_dialog.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/app_mode_state.h"
#include "presentation/providers/share_settings.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/settings.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/helpers/user_error_text.h"

#include <QPointer>

#include <cmath>

namespace qm {

namespace {

// The tag names the screen and not this class, so log lines from this code are found under
// "SettingsScreen".
const QString kTag = QStringLiteral("SettingsScreen");

// Looked up again at every call and not kept, so a label computed after a change of language uses
// the new catalog.
const AppLocalizations& messages() {
    return L10n::instance().current();
}

// The labels of the twelve language choices: the first six are messages, the others native names.
QString languageLabel(AppLanguage language) {
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // language added without a label.
    switch (language) {
    case AppLanguage::system:
        return messages().languageSystem();
    case AppLanguage::en:
        return messages().languageEnglish();
    case AppLanguage::de:
        return messages().languageGerman();
    case AppLanguage::fr:
        return messages().languageFrench();
    case AppLanguage::it:
        return messages().languageItalian();
    case AppLanguage::es:
        return messages().languageSpanish();
    case AppLanguage::pt:
        return QStringLiteral("Português (Portugal)");
    case AppLanguage::th:
        return QStringLiteral("ไทย");
    case AppLanguage::ms:
        return QStringLiteral("Bahasa Melayu");
    case AppLanguage::vi:
        return QStringLiteral("Tiếng Việt");
    case AppLanguage::zh:
        return QStringLiteral("简体中文");
    case AppLanguage::zhHk:
        return QStringLiteral("繁體中文（香港）");
    }
    // Reached only by a value that matches no case above; the row would then have an empty label.
    return QString();
}

// Gives the text stored in the user settings for a theme number: 2 is "dark", 1 is "light", and
// every other number becomes "system". The numbers must stay in step with the cast to ThemeMode in
// setThemeMode.
QString themeSetting(int mode) {
    if (mode == 2)
        return QStringLiteral("dark");
    if (mode == 1)
        return QStringLiteral("light");
    return QStringLiteral("system");
}

} // namespace

// The two constructors differ only in what they hand to the base class. Both must call
// connectSources, and only after the services have been moved into m, because it reads them from
// there. The pointers in m are not owned and are checked only against null, so the states have to
// outlive this object.
SettingsViewModel::SettingsViewModel(const ScreenServices& screen, SettingsScreenServices services,
                                     QObject* parent)
    : ViewModel(screen, parent), m(std::move(services)) {
    connectSources();
}

SettingsViewModel::SettingsViewModel(Prompter& prompter, PlatformActions& platform,
                                     SettingsScreenServices services, QObject* parent)
    : ViewModel(prompter, platform, parent), m(std::move(services)) {
    connectSources();
}

// The facts are told to dispose before the unique_ptr deletes them. The destructor has to be
// defined in this file, because the header only forward-declares Settings and deleting it needs
// the full type.
SettingsViewModel::~SettingsViewModel() {
    if (m_facts)
        m_facts->dispose();
}

// Runs once per object; a second run would double every connection. A null state is skipped here,
// and its getter answers with a default instead.
void SettingsViewModel::connectSources() {
    // The mode label, the workspace labels and the about texts are translated too, but their
    // properties notify through their own signals. With textsChanged alone they would keep the old
    // language until their state next changed.
    connect(&L10n::instance(), &L10n::catalogChanged, this, [this] {
        Q_EMIT textsChanged();
        Q_EMIT appModeChanged();
        Q_EMIT workspacesChanged();
        Q_EMIT fontSizeChanged();
        Q_EMIT aboutChanged();
    });
    if (m.appMode)
        connect(m.appMode, &AppModeState::modeChanged, this, &SettingsViewModel::appModeChanged);
    if (m.shareBehaviour)
        connect(m.shareBehaviour, &ShareBehaviourNotifier::behaviourChanged, this,
                &SettingsViewModel::shareBehaviourChanged);
    // The selected row is derived from both the stored id and the list of teams, so a change on
    // either side reports through the same signal.
    if (m.defaultSaveWorkspace)
        connect(m.defaultSaveWorkspace, &DefaultSaveWorkspaceNotifier::workspaceIdChanged, this,
                &SettingsViewModel::workspacesChanged);
    if (m.workspaces) {
        connect(m.workspaces, &WorkspaceLists::teamsChanged, this, &SettingsViewModel::workspacesChanged);
        connect(m.workspaces, &WorkspaceLists::personalChanged, this, &SettingsViewModel::workspacesChanged);
    }
    if (m.display) {
        connect(m.display, &DisplayPreferences::viewModeChanged, this, &SettingsViewModel::viewModeChanged);
        connect(m.display, &DisplayPreferences::themeModeChanged, this, &SettingsViewModel::themeModeChanged);
        connect(m.display, &DisplayPreferences::languageChanged, this, &SettingsViewModel::languageChanged);
        connect(m.display, &DisplayPreferences::fontSizeScaleChanged, this, &SettingsViewModel::fontSizeChanged);
    }
    if (m.linkList)
        connect(&m.linkList->sort(), &LinkSortNotifier::changed, this, &SettingsViewModel::linkSortChanged);
    if (m.userSettings)
        connect(m.userSettings, &UserSettingsNotifier::changed, this, &SettingsViewModel::userSettingsChanged);
    // Consent shares the signal of the user settings because aiProcessingOn and
    // processPrivateToggleable, which are read from the consent, notify through it.
    if (m.consent)
        connect(m.consent, &AiConsentNotifier::statusChanged, this, &SettingsViewModel::userSettingsChanged);
    if (m.makeFacts) {
        // An exception here must not stop the rest of the screen: m_facts stays null, and
        // aboutState then answers "failed".
        try {
            m_facts = m.makeFacts();
        } catch (...) {
            AppLogger::error(QStringLiteral("Settings facts unavailable"), kTag,
                             {std::current_exception(), {}, {}, {}});
        }
    }
    if (m_facts) {
        // Connected before build() is called, so that a change announced while building already
        // reaches the page.
        connect(m_facts.get(), &Settings::changed, this, &SettingsViewModel::aboutChanged);
        (void)m_facts->build();
    }
}

// Ownership passes to this object through the Qt parent, so the caller must not delete the view
// model afterwards. Null is accepted and means that there is no read-aloud block.
void SettingsViewModel::setReadAloud(QObject* viewModel) {
    if (viewModel)
        viewModel->setParent(this);
    m_readAloud = viewModel;
}

// Despite its name this starts an action and does not report one. It passes the action to
// runAction with a function that leaves the error text as it is. The values captured by a
// coroutine lambda live in the function object and not in the coroutine, so that object has to
// exist until the task ends.
void SettingsViewModel::failed(const QString& tag, std::function<QCoro::Task<void>()> action) {
    runAction(tag, std::move(action), [](const QString& error) { return error; });
}

// --- App mode -------------------------------------------------------------------------------------------

QString SettingsViewModel::appMode() const {
    return m.appMode ? m.appMode->modeName() : QStringLiteral("offline");
}

// Any mode name other than "online" and "syncing" gets the offline label, which also covers the
// missing state.
QString SettingsViewModel::appModeLabel() const {
    const QString mode = appMode();
    if (mode == u"online")
        return messages().settingsAppModeOnline();
    if (mode == u"syncing")
        return messages().settingsAppModeSyncing();
    return messages().settingsAppModeOffline();
}

// --- Saving links ---------------------------------------------------------------------------------------

int SettingsViewModel::shareBehaviour() const {
    return m.shareBehaviour ? int(m.shareBehaviour->behaviour()) : int(ShareBehaviour::showDialog);
}

// The order is part of the contract: the position in this list is the number that shareBehaviour
// returns and setShareBehaviour casts back to the enum.
QStringList SettingsViewModel::shareBehaviourLabels() const {
    return {messages().settingsShareBehaviourDirectAdd(), messages().settingsShareBehaviourShowDialog()};
}

void SettingsViewModel::setShareBehaviour(int index) {
    // The cast below does not check its value, so numbers other than 0 and 1 are turned away
    // first.
    if (!m.shareBehaviour || index < 0 || index > 1)
        return;
    platform().lightHaptic();
    try {
        m.shareBehaviour->setBehaviour(ShareBehaviour(index));
    } catch (...) {
        // The state already holds the choice; the store is tried again with the next change.
        AppLogger::error(QStringLiteral("Storing the share behaviour failed"), kTag,
                         {std::current_exception(), {}, {}, {}});
    }
}

bool SettingsViewModel::showsDefaultSaveWorkspace() const {
    if (!m.workspaces || !m.defaultSaveWorkspace)
        return false;
    // An empty isGuest function counts as "not a guest"; calling it without the test would throw.
    return !(m.isGuest && m.isGuest());
}

// Row 0 is "My Links", and the team at position i follows as row i + 1. defaultSaveWorkspaceIndex
// and chooseDefaultSaveWorkspace use the same shift, so the three must change together.
QStringList SettingsViewModel::defaultSaveWorkspaceLabels() const {
    QStringList labels{messages().workspaceMyLinks()};
    if (!m.workspaces)
        return labels;
    // Trimming serves only the test for a blank name. A team named "  " or without a name shows
    // its id, while " Ops " is shown with its spaces. The name is dereferenced only when it is not
    // blank, and therefore present.
    for (const WorkspaceEntity& team : m.workspaces->teams())
        labels.append(team.name().value_or(QString()).trimmed().isEmpty() ? team.id() : *team.name());
    return labels;
}

// Finds the row by comparing ids, since positions shift when teams come and go. With the stored id
// at position 2 of the teams the result is row 3; with nothing stored it is 0.
int SettingsViewModel::defaultSaveWorkspaceIndex() const {
    if (!m.workspaces || !m.defaultSaveWorkspace || !m.defaultSaveWorkspace->workspaceId())
        return 0;
    const QList<WorkspaceEntity>& teams = m.workspaces->teams();
    for (int i = 0; i < teams.size(); ++i) {
        if (teams.at(i).id() == *m.defaultSaveWorkspace->workspaceId())
            return i + 1;
    }
    // A stored workspace that is no longer listed shows "My Links"; the stored value stays.
    return 0;
}

void SettingsViewModel::chooseDefaultSaveWorkspace(int index) {
    if (!m.workspaces || !m.defaultSaveWorkspace)
        return;
    const QList<WorkspaceEntity>& teams = m.workspaces->teams();
    // An index equal to the number of teams is valid because of the extra first row: with two
    // teams the rows are 0 to 2, and row 2 reads teams.at(1).
    if (index < 0 || index > teams.size())
        return;
    platform().lightHaptic();
    // "My Links" is stored as no id at all, which is what defaultSaveWorkspaceIndex reads back as
    // row 0.
    m.defaultSaveWorkspace->setWorkspaceId(index == 0 ? std::nullopt
                                                      : std::optional<QString>(teams.at(index - 1).id()));
}

// --- Library --------------------------------------------------------------------------------------------

QString SettingsViewModel::viewMode() const {
    return m.display ? m.display->viewModeName() : QStringLiteral("normal");
}

// Changes the display first and the user settings after it, so the page does not wait for the
// second write. Without user settings the choice stays with the display alone.
void SettingsViewModel::setViewMode(const QString& mode) {
    if (!m.display || mode.isEmpty())
        return;
    platform().lightHaptic();
    m.display->setViewModeName(mode);
    if (m.userSettings) {
        UserSettingsNotifier* settings = m.userSettings;
        // The name is read back from the display and not taken from the argument, so the user
        // settings receive the mode that the display really holds.
        const QString name = m.display->viewModeName();
        failed(kTag, [settings, name]() -> QCoro::Task<void> { co_await settings->updateViewMode(name); });
    }
}

// Follows the order of the catalog, the same order in which chooseLinkSort looks up a chosen row.
QStringList SettingsViewModel::linkSortLabels() const {
    QStringList labels;
    for (const LinkSortOption& option : kLinkSortCatalog)
        labels.append(option.labelFn(messages()));
    return labels;
}

int SettingsViewModel::linkSortIndex() const {
    if (!m.linkList)
        return 0;
    const LinkSort& sort = m.linkList->sort().sort();
    // The row is found from field and direction together, since a catalog entry is defined by the
    // pair.
    return linkSortCatalogIndex(sort.field, sort.direction);
}

// Builds a whole LinkSort from the catalog entry and sets it in one call, so listeners never see a
// new field with the old direction.
void SettingsViewModel::chooseLinkSort(int index) {
    if (!m.linkList || index < 0 || index >= int(kLinkSortCatalog.size()))
        return;
    platform().lightHaptic();
    const LinkSortOption& option = kLinkSortCatalog.at(std::size_t(index));
    LinkSort sort;
    sort.field = option.field;
    sort.direction = option.direction;
    m.linkList->sort().setSort(sort);
}

// --- Appearance -----------------------------------------------------------------------------------------

int SettingsViewModel::themeMode() const {
    return m.display ? int(m.display->themeMode()) : 0;
}

void SettingsViewModel::setThemeMode(int mode) {
    // The bounds protect the unchecked cast to ThemeMode, and they mean that themeSetting gets
    // "system" only from 0.
    if (!m.display || mode < 0 || mode > 2)
        return;
    platform().lightHaptic();
    m.display->setThemeMode(ThemeMode(mode));
    if (m.userSettings) {
        UserSettingsNotifier* settings = m.userSettings;
        const QString value = themeSetting(mode);
        failed(kTag, [settings, value]() -> QCoro::Task<void> { co_await settings->updateThemeMode(value); });
    }
}

// Labels, index and choice all go through selectableLanguages(), so a row number means the same
// language in the three methods as long as that list keeps its order.
QStringList SettingsViewModel::languageLabels() const {
    QStringList labels;
    for (const AppLanguage language : selectableLanguages())
        labels.append(languageLabel(language));
    return labels;
}

int SettingsViewModel::languageIndex() const {
    if (!m.display)
        return 0;
    // Gives -1 when the display holds a language that is not in the selectable list, which leaves
    // no row selected.
    return int(selectableLanguages().indexOf(m.display->language()));
}

void SettingsViewModel::chooseLanguage(int index) {
    const QList<AppLanguage> languages = selectableLanguages();
    if (!m.display || index < 0 || index >= languages.size())
        return;
    platform().lightHaptic();
    const AppLanguage language = languages.at(index);
    // The interface follows the display preference at once (the application frame listens to it).
    m.display->setLanguage(language);
    if (m.userSettings) {
        UserSettingsNotifier* settings = m.userSettings;
        // A choice without a language code of its own is stored as the word "system".
        const QString code = langCode(language).value_or(QStringLiteral("system"));
        failed(kTag, [settings, code]() -> QCoro::Task<void> { co_await settings->updateLanguage(code); });
    }
}

// False also while the user settings are not loaded; the value is tested before it is read.
bool SettingsViewModel::listTextTranslated() const {
    return m.userSettings && m.userSettings->value() && m.userSettings->value()->listTextMode() == u"translated";
}

void SettingsViewModel::setListTextTranslated(bool on) {
    platform().lightHaptic();
    failed(kTag, [this, on]() -> QCoro::Task<void> { co_await applyListTextMode(on); });
}

// The order matters: the mode is stored first, then the full sync runs, and the list is read last
// so that it finds both the new mode and the synced texts. Turning the option off skips the sync
// and goes straight to the refresh. An exception from one step ends the coroutine, and the later
// steps do not run.
QCoro::Task<void> SettingsViewModel::applyListTextMode(bool on) {
    if (!m.userSettings)
        co_return;
    UserSettingsNotifier* settings = m.userSettings;
    const QString mode = on ? QStringLiteral("translated") : QStringLiteral("original");
    co_await shown(settings->updateListTextMode(mode));
    if (on && m.triggerFullSync)
        co_await shown(m.triggerFullSync());
    // The list reads the mode before each page: read the window again with the chosen texts.
    if (m.linkList)
        co_await shown(m.linkList->list().refresh());
}

double SettingsViewModel::fontSizeScale() const {
    return m.display ? m.display->fontSizeScale() : DisplayPreferences::kDefaultFontSizeScale;
}

// The small addition lifts products that land just under a whole number: 1.15 * 100 is
// 114.99999999999999 as a double and would be cut to 114, but reads as 115%. Real fractions are
// still cut off, so a scale of 1.159 also reads as 115%.
QString SettingsViewModel::fontSizeLabel() const {
    // The integer part of the percentage; rounding first keeps 1.1 from reading as 109%.
    return QString::number(int(std::floor(fontSizeScale() * 100.0 + 1e-6))) + QLatin1Char('%');
}

// Passes the scale on as given and sets no limits of its own. An exception is logged and goes no
// further, so it does not reach the page that called.
void SettingsViewModel::setFontSizeScale(double scale) {
    if (!m.display)
        return;
    try {
        m.display->setFontSizeScale(scale);
    } catch (...) {
        AppLogger::error(QStringLiteral("Storing the text size failed"), kTag,
                         {std::current_exception(), {}, {}, {}});
    }
}

void SettingsViewModel::openCategories() {
    Q_EMIT navigateRequested(QStringLiteral("/categories"));
}

// --- Privacy --------------------------------------------------------------------------------------------

bool SettingsViewModel::privacyVisible() const {
    return m.userSettings && m.userSettings->value().has_value();
}

bool SettingsViewModel::aiProcessingOn() const {
    return m.consent && m.consent->isGranted();
}

bool SettingsViewModel::processPrivateEnabled() const {
    return m.userSettings && m.userSettings->processPrivateEnabled();
}

// Sending private items can be switched only while AI processing is allowed; setProcessPrivate
// applies the same condition, so it holds even if the page leaves the switch enabled.
bool SettingsViewModel::processPrivateToggleable() const {
    return aiProcessingOn();
}

bool SettingsViewModel::defaultLinksPrivate() const {
    return m.userSettings && m.userSettings->defaultLinksPrivate();
}

bool SettingsViewModel::defaultFilesPrivate() const {
    return m.userSettings && m.userSettings->defaultFilesPrivate();
}

// Unlike the other switches this one reads as on when there are no user settings.
bool SettingsViewModel::autoSyncEnabled() const {
    return !m.userSettings || m.userSettings->autoSyncEnabled();
}

void SettingsViewModel::setAiProcessing(bool on) {
    platform().lightHaptic();
    failed(kTag, [this, on]() -> QCoro::Task<void> { co_await applyAiProcessing(on); });
}

// Keeps two records in step: the consent itself and the automatic processing in the user settings.
// Switching on needs an answer from the user first, while switching off asks nothing. If either
// state is missing, nothing happens.
QCoro::Task<void> SettingsViewModel::applyAiProcessing(bool on) {
    if (!m.consent || !m.userSettings)
        co_return;
    AiConsentNotifier* consent = m.consent;
    UserSettingsNotifier* settings = m.userSettings;
    if (on) {
        // The shared consent dialog: it says whether private items are sent, a click outside answers
        // nothing, it records the answer itself, and a caller that waits on it shares it.
        Prompter* ask = &prompter();
        const bool privateItemsSent = settings->processPrivateEnabled();
        const bool accepted = co_await shown(showAiConsentDialog(*ask, *consent, privateItemsSent));
        if (!accepted) {
            // Nothing was stored, but the switch on the page may already have moved. The signal
            // makes it read aiProcessingOn again and return to the real value.
            Q_EMIT userSettingsChanged();
            co_return;
        }
        co_await shown(settings->updateAutoProcess(true));
        co_return;
    }
    // The consent is withdrawn before the first await, so it does not depend on the writes that
    // follow.
    consent->deny();
    co_await shown(settings->updateAutoProcess(false));
    // Private processing is switched off as well, because its own switch cannot be used once the
    // consent is gone and a setting left on could not be changed there.
    co_await shown(settings->updateProcessPrivateEnabled(false));
}

void SettingsViewModel::setProcessPrivate(bool on) {
    if (!m.userSettings || !processPrivateToggleable())
        return;
    platform().lightHaptic();
    UserSettingsNotifier* settings = m.userSettings;
    // The lambda captures the notifier and the value but not this, so the update itself reads
    // nothing from the view model. The three setters below work the same way.
    failed(kTag, [settings, on]() -> QCoro::Task<void> { co_await settings->updateProcessPrivateEnabled(on); });
}

void SettingsViewModel::setDefaultLinksPrivate(bool on) {
    if (!m.userSettings)
        return;
    platform().lightHaptic();
    UserSettingsNotifier* settings = m.userSettings;
    failed(kTag, [settings, on]() -> QCoro::Task<void> { co_await settings->updateDefaultLinksPrivate(on); });
}

void SettingsViewModel::setDefaultFilesPrivate(bool on) {
    if (!m.userSettings)
        return;
    platform().lightHaptic();
    UserSettingsNotifier* settings = m.userSettings;
    failed(kTag, [settings, on]() -> QCoro::Task<void> { co_await settings->updateDefaultFilesPrivate(on); });
}

void SettingsViewModel::setAutoSync(bool on) {
    if (!m.userSettings)
        return;
    platform().lightHaptic();
    UserSettingsNotifier* settings = m.userSettings;
    failed(kTag, [settings, on]() -> QCoro::Task<void> { co_await settings->updateAutoSync(on); });
}

// --- About ----------------------------------------------------------------------------------------------

QString SettingsViewModel::aboutState() const {
    // Missing facts count as a failure and not as loading, because nothing is under way that could
    // end the wait. Loading is tested before failure, so a state that reports both shows as
    // "loading".
    if (!m_facts)
        return QStringLiteral("failed");
    if (m_facts->isLoading())
        return QStringLiteral("loading");
    return m_facts->isFailed() ? QStringLiteral("failed") : QStringLiteral("ready");
}

QString SettingsViewModel::aboutErrorText() const {
    // Without facts, or without a recorded error, the general message fills the place of the
    // reason, so the row is never left without one.
    const QString error = m_facts && m_facts->error() ? userErrorText(m_facts->error())
                                                      : messages().errorUnexpected();
    return messages().settingsErrorLoadingVersionInfo(error);
}

QString SettingsViewModel::versionText() const {
    return m_facts ? messages().settingsVersion(m_facts->versionText()) : QString();
}

QString SettingsViewModel::environmentLabel() const {
    return m_facts ? m_facts->environmentName().toUpper() : QString();
}

bool SettingsViewModel::isProduction() const {
    // Compares the name as the facts give it, in lower case; environmentLabel, which is in
    // capitals, would never match.
    return m_facts && m_facts->environmentName() == u"production";
}

bool SettingsViewModel::backendReachable() const {
    return m_facts && m_facts->isConnected();
}

QString SettingsViewModel::apiBaseAddress() const {
    return m_facts ? m_facts->apiBaseAddress() : QString();
}

// All three levels are tested in order: the facts object, its loaded data and the optional version
// inside. backendVersionText relies on this and uses m_facts without a further test.
bool SettingsViewModel::backendVersionKnown() const {
    return m_facts && m_facts->data() && m_facts->data()->backendVersion.has_value();
}

// A known version wins over the connection, so it stays visible when the backend can no longer be
// reached. The "checking" text appears only while the backend is reachable and no version has
// arrived.
QString SettingsViewModel::backendVersionText() const {
    if (backendVersionKnown())
        return messages().settingsApiVersion(m_facts->backendVersion());
    if (backendReachable())
        return messages().settingsCheckingBackendVersion();
    return QString();
}

void SettingsViewModel::refreshBackendVersion() {
    // Skipped while the backend is not reachable. The result of the call is dropped here; the page
    // learns of a new version through the changed signal of the facts.
    if (m_facts && backendReachable())
        (void)m_facts->refreshBackendVersion();
}

QString SettingsViewModel::currentInterfaceLanguage() const {
    return L10n::instance().localeName();
}

// Matches the whole code after trimming and lowering it: " DE " gives "de", while "pt" and a code
// with a region such as "de-AT" give "en". The result is therefore always one of the five listed
// codes and can go into a path as it is.
QString SettingsViewModel::siteLanguage(const QString& interfaceLanguage) {
    const QString code = interfaceLanguage.trimmed().toLower();
    static const QStringList site{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                  QStringLiteral("it"), QStringLiteral("es")};
    return site.contains(code) ? code : QStringLiteral("en");
}

QString SettingsViewModel::releaseNotesAddress() const {
    // The slash after the base is added here, so a base that ended in one would produce a double
    // slash. With the language "fr" the path becomes "/fr/journal/release-notes".
    return m.websiteBase + QLatin1Char('/') + siteLanguage(currentInterfaceLanguage()) +
           QStringLiteral("/journal/release-notes");
}

QString SettingsViewModel::appPageAddress() const {
    return m.websiteBase + QLatin1Char('/') + siteLanguage(currentInterfaceLanguage()) + QStringLiteral("/apps");
}

void SettingsViewModel::openReleaseNotes() {
    // Only a web address reaches the browser; anything else is refused by the platform actions.
    if (!platform().openWebUrl(releaseNotesAddress()))
        AppLogger::log(QStringLiteral("Release notes address refused"), kTag);
}

// The rectangle is captured by value, since the task may still need it after this call has
// returned.
void SettingsViewModel::shareApp(QRectF anchor) {
    failed(kTag, [this, anchor]() -> QCoro::Task<void> { co_await applyShareApp(anchor); });
}

QCoro::Task<void> SettingsViewModel::applyShareApp(QRectF anchor) {
    if (!m.share)
        co_return;
    // The page address is part of the shared message, so the person who receives it gets the page
    // in the sender's interface language, or in English if the site lacks that language.
    const QString page = appPageAddress();
    co_await shown(m.share->shareText(messages().settingsShareAppMessage(page), messages().settingsShareApp(), anchor));
}

} // namespace qm
