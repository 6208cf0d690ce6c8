/*
 * Serves the profile page: it reads the signed-in user through a watch on the account, and changes
 * the name, deletes the account or signs out through coroutines. Public methods check the state
 * flags, set them and start a run; the run resets them at its end and shows the outcome, provided
 * the view model still exists. Work that must finish regardless, such as undoing a half-made
 * rename or clearing a deleted account's local data, comes before that test. The runs share one
 * task slot, m_task.
 */
#include "presentation/view_models/account/profile_view_model.h"

#include "presentation/view_models/settings/desktop_proxy_settings_view_model.h"

#include "core/errors/error_text.h"
#include "core/services/identity_service.h"
#include "core/utils/app_logger.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/watch.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/navigator.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/avatar_initials.h"
#include "presentation/helpers/language_follow.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/auth_actions.h"
#include "presentation/view_models/account/account_sign_in.h"

namespace qm {

namespace {
const QString kTag = QStringLiteral("ProfileScreen");

const AppLocalizations& catalog() {
    return L10n::instance().current();
}

void logError(const QString& message, std::exception_ptr error) {
    AppLogger::ErrorOptions options;
    options.error = std::move(error);
    AppLogger::error(message, kTag, options);
}

void showSnack(Prompter& prompter, std::function<QString()> word, bool error = false) {
    prompter.showSnackBar(wordedNotice(std::move(word), error));
}
} // namespace

ProfileViewModel::ProfileViewModel(Prompter& prompter, PlatformActions& platform, ProfileServices services,
                                   QString title, QObject* logins, QObject* syncStorage, QObject* stats,
                                   QObject* parent)
    : ViewModel(prompter, platform, parent), m_services(std::move(services)), m_title(std::move(title)),
      m_logins(logins), m_syncStorage(syncStorage), m_stats(stats) {
    // The profile becomes the parent of the sections and so deletes them with itself. Each section
    // may be null.
    for (QObject* section : {m_logins, m_syncStorage, m_stats}) {
        if (section)
            section->setParent(this);
    }
    // Without an account repository there is no watch, and user() then answers as if nobody were
    // known.
    if (m_services.account) {
        m_userWatch = m_services.account->watchAuthState();
        connect(m_userWatch.get(), &WatchBase::changed, this, &ProfileViewModel::userChanged);
    }
    if (m_services.activeWorkspace)
        connect(m_services.activeWorkspace, &ActiveWorkspace::changed, this, &ProfileViewModel::teamChanged);
    if (m_services.storedDeviceId)
        m_task.emplace(loadDeviceId());
    rewordOnLanguageChange(this, &ProfileViewModel::wordingChanged, &ProfileViewModel::diagnosticsChanged);
}

ProfileViewModel::~ProfileViewModel() = default;

// Null just clears the block. Any other block becomes a child of the profile, and as the
// connection's context object it ends the connection when it goes.
void ProfileViewModel::setProxySettings(DesktopProxySettingsViewModel* block) {
    m_proxySettings = block;
    if (!block)
        return;
    block->setParent(this);
    // The hub's block stays on the profile that takes its place at a sign-in. A test result from before
    // (a failed one beside "Online" most of all) told of another moment: the sign-in has reached the
    // server since, so the block starts without it.
    connect(this, &ProfileViewModel::userChanged, block, [this, block, wasSignedIn = signedIn()]() mutable {
        // userChanged also comes for other changes of the user. Only a flip between signed in and
        // not signed in clears the result: guest to user does, a new display name does not.
        if (signedIn() == wasSignedIn)
            return;
        wasSignedIn = signedIn();
        block->clearResult();
    });
}

// Empty both without a watch and before the watch has its first value, so callers need not tell
// the two apart.
std::optional<UserEntity> ProfileViewModel::user() const {
    if (!m_userWatch || !m_userWatch->hasValue())
        return std::nullopt;
    return m_userWatch->current();
}

// A guest and a user not yet known both count as not signed in.
bool ProfileViewModel::signedIn() const {
    const std::optional<UserEntity> current = user();
    return current && !current->isGuest();
}

// The display name, else the e-mail, else "?". An empty string counts as missing, so a blank name
// falls through to the e-mail.
QString ProfileViewModel::shownName() const {
    const std::optional<UserEntity> current = user();
    if (!current)
        return QStringLiteral("?");
    if (current->displayName() && !current->displayName()->isEmpty())
        return *current->displayName();
    if (current->email() && !current->email()->isEmpty())
        return *current->email();
    return QStringLiteral("?");
}

QString ProfileViewModel::email() const {
    const std::optional<UserEntity> current = user();
    return current ? current->email().value_or(QString()) : QString();
}

QString ProfileViewModel::avatarUrl() const {
    const std::optional<UserEntity> current = user();
    return current ? current->avatarUrl().value_or(QString()) : QString();
}

QString ProfileViewModel::userId() const {
    const std::optional<UserEntity> current = user();
    return current ? current->id() : QString();
}

QString ProfileViewModel::initialsOf(const QString& name) {
    return initialsOfName(name, 1);
}

// Case and outer spaces do not count, inner ones do: " DELETE my " matches "delete My", while
// "deletemy" does not.
bool ProfileViewModel::matchesPhrase(const QString& typed, const QString& phrase) {
    return typed.trimmed().toLower() == phrase.trimmed().toLower();
}

// The fallback is looked up at each call and so follows the language; a title given to the
// constructor stays as it is.
QString ProfileViewModel::title() const {
    return m_title.isEmpty() ? catalog().profileTitle() : m_title;
}

QString ProfileViewModel::deletePhrase() const {
    return catalog().profileDeleteAccountAgreePhrase();
}

bool ProfileViewModel::debugLogEntryVisible() const {
    return m_services.diagLogEnabled && m_services.diagLogEnabled();
}

bool ProfileViewModel::teamEntryVisible() const {
    const ActiveWorkspace* active = m_services.activeWorkspace;
    return active && active->value() && active->isTeam();
}

QString ProfileViewModel::teamLabel() const {
    const ActiveWorkspace* active = m_services.activeWorkspace;
    if (!active)
        return {};
    return active->name().isEmpty() ? active->workspaceId() : active->name();
}

// The two flags make three states: neither set is plain display, editing alone is an open field,
// both set is a save under way. They change together under one signal, so no listener sees a mixed
// state.
void ProfileViewModel::setEditing(bool editing, bool saving) {
    if (m_editing == editing && m_saving == saving)
        return;
    m_editing = editing;
    m_saving = saving;
    Q_EMIT editingChanged();
}

void ProfileViewModel::startEditing() {
    // The draft starts from what is shown, which can be the e-mail or "?" when there is no display
    // name. Saving that unchanged equals the shown name and closes the field without a write.
    m_nameDraft = shownName();
    setEditing(true, false);
}

void ProfileViewModel::cancelEditing() {
    // A running save cannot be called back; rename() sets the state itself when it ends.
    if (m_saving)
        return;
    setEditing(false, false);
}

void ProfileViewModel::saveDisplayName(const QString& text) {
    if (m_saving)
        return;
    // Trimmed before the cut, so leading spaces do not use up the allowed length.
    const QString name = text.trimmed().left(kNameMaxLength);
    const QString shown = shownName();
    if (name.isEmpty() || name == shown) {
        setEditing(false, false);
        return;
    }
    // The text is kept as typed, not trimmed or cut, and stored before the signal, so the field
    // still has it if the save fails.
    m_nameDraft = text;
    setEditing(true, true);
    m_task.emplace(rename(name, shown));
}

// The name lives in two places, the sign-in identity and the profile, and they are written in that
// order. If the second write fails, the first is taken back.
QCoro::Task<void> ProfileViewModel::rename(QString text, QString shown) {
    Q_UNUSED(shown);
    const QPointer<ProfileViewModel> self(this);
    IdentityService* identity = m_services.identity;
    const auto updateProfile = m_services.updateProfile;
    Prompter* ask = &prompter();
    // Read before the first wait, while the old name is still there. It comes from the display
    // name itself and not from shownName(), so a fallback such as "?" is not written back as a
    // name.
    const std::optional<UserEntity> before = user();
    const QString previousName = before ? before->displayName().value_or(QString()) : QString();
    QJsonObject changes;
    changes.insert(QStringLiteral("display_name"), text);
    std::exception_ptr failure;
    bool hostedNameChanged = false;
    try {
        co_await identity->updateDisplayName(text);
        // Tells the two failures apart: if the first call throws, this stays false and there is
        // nothing to undo.
        hostedNameChanged = true;
        co_await updateProfile(changes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && hostedNameChanged) {
        // The profile kept the old name: the sign-in's name goes back to it, so the two never disagree.
        try {
            co_await identity->updateDisplayName(previousName);
        } catch (...) {
            logError(QStringLiteral("Failed to restore the display name"), std::current_exception());
        }
    }
    if (failure)
        logError(QStringLiteral("Failed to update name: ") + errorText(failure), failure);
    // The undo and the log entries come before this test, so they happen even when the page was
    // closed during the save.
    if (!self)
        co_return;
    if (failure) {
        showSnack(
            *ask,
            [reason = userErrorWording(failure)] {
                return catalog().profileDisplayNameUpdateFailed(reason());
            },
            true);
        // The field stays open after a failure, ready for another try.
        setEditing(true, false);
    } else {
        showSnack(*ask, [] { return catalog().profileDisplayNameUpdated(); });
        setEditing(false, false);
    }
}

void ProfileViewModel::deleteAccount() {
    // Deletion and a running sign-out exclude each other; signOut() tests m_deleting in turn.
    if (m_deleting || m_signOutRunning)
        return;
    m_deleting = true;
    Q_EMIT deletingChanged();
    m_task.emplace(runDelete());
}

QCoro::Task<void> ProfileViewModel::runDelete() {
    const QPointer<ProfileViewModel> self(this);
    AuthActions* auth = m_services.auth;
    // Copied into the coroutine, as are the other services, so the local data can still be removed
    // after the page has closed.
    const auto purge = m_services.purgeDeletedAccount;
    const std::shared_ptr<Navigator> navigator = m_services.navigator;
    Prompter* ask = &prompter();
    // Taken before the deletion, since afterwards the watch may no longer hold this user and purge
    // would lack its id.
    const QString deletedUser = userId();
    std::exception_ptr failure;
    try {
        co_await auth->deleteAccount();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && purge && !deletedUser.isEmpty()) {
        // The server has confirmed: what the account left on this device goes too, shown or not.
        try {
            co_await purge(deletedUser);
        } catch (...) {
            // A failed clean-up is logged and does not become a failure of the deletion: the
            // account is gone, so the person is still led away from the page.
            logError(QStringLiteral("Removing the deleted account's local data failed"), std::current_exception());
        }
    }
    if (failure)
        AppLogger::log(QStringLiteral("Delete account failed: ") + errorText(failure), kTag);
    if (!self)
        co_return;
    m_deleting = false;
    Q_EMIT deletingChanged();
    if (failure) {
        showSnack(
            *ask,
            [reason = userErrorWording(failure)] { return catalog().profileDeleteAccountError(reason()); },
            true);
        co_return;
    }
    navigator->go(QStringLiteral("/"));
}

void ProfileViewModel::signOut() {
    if (m_signingOut || m_deleting || !signedIn())
        return;
    m_signingOut = true;
    m_task.emplace(runSignOut());
}

// Two flags follow a sign-out. m_signingOut is set at the press and blocks a second one;
// m_signOutRunning is set when confirmAndSignOut() calls back, and it is the one that is signalled
// and that holds off a deletion.
QCoro::Task<void> ProfileViewModel::runSignOut() {
    const QPointer<ProfileViewModel> self(this);
    // Holds the guarded pointer, so a call after the view model is gone does nothing. It emits on
    // a real change only: if the callback was not called, the closing running(false) is silent.
    const auto running = [self](bool running) {
        if (!self || self->m_signOutRunning == running)
            return;
        self->m_signOutRunning = running;
        Q_EMIT self->signingOutChanged();
    };
    co_await confirmAndSignOut(self.data(), m_services.auth, m_services.navigator, &prompter(),
                               [running] { running(true); });
    if (!self)
        co_return;
    m_signingOut = false;
    running(false);
}

QCoro::Task<void> ProfileViewModel::loadDeviceId() {
    const QPointer<ProfileViewModel> self(this);
    const auto read = m_services.storedDeviceId;
    // The ellipsis stays if reading throws, while a dash means that the read worked but no id is
    // stored. The two cases can thus be told apart on the page.
    QString value = QStringLiteral("\u2026");
    try {
        const std::optional<QString> stored = co_await read();
        value = (stored && !stored->isEmpty()) ? *stored : QStringLiteral("\u2014");
    } catch (...) {
    }
    if (!self)
        co_return;
    m_deviceId = value;
    Q_EMIT deviceIdChanged();
}

// Waits for the run started last, as m_task holds a single one; returns at once when there is none
// or it has ended.
QCoro::Task<void> ProfileViewModel::actionFinished() {
    if (m_task && !m_task->isReady())
        co_await *m_task;
}

void ProfileViewModel::copyId(const QString& value) {
    platform().copyText(value);
    showSnack(prompter(), [] { return catalog().profileIdCopied(); });
}

void ProfileViewModel::openTeamSettings() {
    // Checked again at the press because the workspace can have changed since the entry was drawn.
    // It also ensures that the pointer used below is not null.
    if (!teamEntryVisible())
        return;
    Q_EMIT teamSettingsRequested(m_services.activeWorkspace->workspaceId(), teamLabel());
}

void ProfileViewModel::openExportImport() {
    m_services.navigator->push(QStringLiteral("/account/export-import"));
}

void ProfileViewModel::openDebugLog() {
    m_services.navigator->push(QStringLiteral("/sync/debug-log"));
}

// Guests are sent to the sign-in page as well, since signedIn() is false for them.
void ProfileViewModel::leaveIfSignedOut() {
    if (!signedIn())
        m_services.navigator->go(QStringLiteral("/auth"));
}

QString ProfileViewModel::diagnosticsText() const {
    // Both are needed: the flag says whether diagnostics exist, and calling an empty std::function
    // would throw.
    if (!m_services.diagnosticsAvailable || !m_services.diagnostics)
        return {};
    return m_services.diagnostics().text();
}

void ProfileViewModel::copyDiagnostics() {
    if (!m_services.diagnosticsAvailable)
        return;
    platform().copyText(diagnosticsText());
    showSnack(prompter(), [] { return catalog().signInDiagnosticsCopied(); });
}

} // namespace qm
