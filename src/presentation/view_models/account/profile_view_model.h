#pragma once

#include "domain/entities/user_entity.h"
#include "presentation/base/view_model.h"
#include "presentation/view_models/account/sign_in_diagnostics.h"

#include <QJsonObject>

#include <memory>
#include <optional>

namespace qm {

class Navigator;
class ActiveWorkspace;
class AuthActions;
class DesktopProxySettingsViewModel;
class AuthRepository;
class IdentityService;
template <typename T> class Watch;

// What the account hub and the profile read and call.
struct ProfileServices {
    // The account's user as the session has it (name, e-mail, avatar).
    std::shared_ptr<AuthRepository> account;
    AuthActions* auth = nullptr;
    IdentityService* identity = nullptr;
    // PATCH "/profile" with the given fields.
    std::function<QCoro::Task<QJsonObject>(QJsonObject)> updateProfile;
    // The installation's stored device id.
    std::function<QCoro::Task<std::optional<QString>>()> storedDeviceId;
    std::function<bool()> diagLogEnabled;
    ActiveWorkspace* activeWorkspace = nullptr; // none: no team entry
    std::shared_ptr<Navigator> navigator;
    bool diagnosticsAvailable = false;
    std::function<SignInDiagnostics()> diagnostics;
    // Runs after the server confirmed an account's deletion: removes what the account left on this device.
    std::function<QCoro::Task<void>(QString userId)> purgeDeletedAccount;
};

// The account hub ("/account") and the profile ("/profile"): who the user is, renaming, the team entry, the
// support identifiers and the account's deletion; for a guest the hub's sign-in view. The sections below
// (sign-in methods, sync and storage, processing figures) are view models of their own, owned here.
class ProfileViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router for the account pages")
    Q_PROPERTY(QString title READ title NOTIFY wordingChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)
    Q_PROPERTY(QString shownName READ shownName NOTIFY userChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY userChanged)
    Q_PROPERTY(QString email READ email NOTIFY userChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY editingChanged)
    // The name field's text when editing starts.
    Q_PROPERTY(QString nameDraft READ nameDraft NOTIFY editingChanged)
    Q_PROPERTY(int nameMaxLength READ nameMaxLength CONSTANT)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(bool debugLogEntryVisible READ debugLogEntryVisible CONSTANT)
    Q_PROPERTY(bool teamEntryVisible READ teamEntryVisible NOTIFY teamChanged)
    Q_PROPERTY(QString teamLabel READ teamLabel NOTIFY teamChanged)
    Q_PROPERTY(bool diagnosticsAvailable READ diagnosticsAvailable CONSTANT)
    Q_PROPERTY(QString deletePhrase READ deletePhrase NOTIFY wordingChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
    // The confirmed sign-out is waiting for the server.
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
    Q_PROPERTY(QObject* logins READ logins CONSTANT)
    Q_PROPERTY(QObject* syncStorage READ syncStorage CONSTANT)
    Q_PROPERTY(QObject* stats READ stats CONSTANT)
    // The desktop proxy block of the page (null when none is shown).
    Q_PROPERTY(QObject* proxySettings READ proxySettings CONSTANT)
public:
    static constexpr int kNameMaxLength = 100;

    // `title` empty: "Profile". The sections are adopted (may be null).
    ProfileViewModel(Prompter& prompter, PlatformActions& platform, ProfileServices services, QString title,
                     QObject* logins, QObject* syncStorage, QObject* stats, QObject* parent = nullptr);
    ~ProfileViewModel() override;

    QString title() const;
    bool signedIn() const;
    QString shownName() const;
    QString initials() const { return initialsOf(shownName()); }
    QString email() const;
    QString avatarUrl() const;
    QString userId() const;
    bool editing() const { return m_editing; }
    bool saving() const { return m_saving; }
    QString nameDraft() const { return m_nameDraft; }
    int nameMaxLength() const { return kNameMaxLength; }
    QString deviceId() const { return m_deviceId; }
    bool debugLogEntryVisible() const;
    bool teamEntryVisible() const;
    QString teamLabel() const;
    bool diagnosticsAvailable() const { return m_services.diagnosticsAvailable; }
    QString deletePhrase() const;
    bool deleting() const { return m_deleting; }
    bool signingOut() const { return m_signOutRunning; }
    QObject* logins() const { return m_logins; }
    QObject* syncStorage() const { return m_syncStorage; }
    QObject* stats() const { return m_stats; }
    QObject* proxySettings() const { return m_proxySettings; }
    // Given once, before the page reads it; the view model owns it from then on.
    void setProxySettings(DesktopProxySettingsViewModel* block);

    // "?" for no name; the first letter of one word; the first letters of the first two words.
    static QString initialsOf(const QString& name);
    // The typed text matches the agreement phrase (blanks around and letter case ignored).
    static bool matchesPhrase(const QString& typed, const QString& phrase);

    Q_INVOKABLE void startEditing();
    Q_INVOKABLE void cancelEditing();
    Q_INVOKABLE void saveDisplayName(const QString& text);
    Q_INVOKABLE bool phraseMatches(const QString& typed) const { return matchesPhrase(typed, deletePhrase()); }
    // After the agreement dialog answered "Delete everything"; nothing while a sign-out runs.
    Q_INVOKABLE void deleteAccount();
    // The profile's own sign-out, for every signed-in user whatever logins the account has: asks first.
    // While the sign-out waits for the server, `signingOut` holds.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void copyId(const QString& value);
    Q_INVOKABLE void openTeamSettings();
    Q_INVOKABLE void openExportImport();
    Q_INVOKABLE void openDebugLog();
    // The profile page for nobody or a guest goes to the sign-in screen.
    Q_INVOKABLE void leaveIfSignedOut();
    Q_INVOKABLE QString diagnosticsText() const;
    Q_INVOKABLE void copyDiagnostics();

    // The last started action (rename or deletion), for tests.
    QCoro::Task<void> actionFinished();

Q_SIGNALS:
    void userChanged();
    void editingChanged();
    void deviceIdChanged();
    void teamChanged();
    void deletingChanged();
    void signingOutChanged();
    // The texts worded here (title, deletion phrase) in another interface language.
    void wordingChanged();
    // The sign-in diagnostics read differently (another interface language).
    void diagnosticsChanged();
    // The team settings page for this workspace (pushed as a page of its own).
    void teamSettingsRequested(const QString& workspaceId, const QString& name);

private:
    std::optional<UserEntity> user() const;
    QCoro::Task<void> rename(QString text, QString shown);
    QCoro::Task<void> runDelete();
    QCoro::Task<void> runSignOut();
    QCoro::Task<void> loadDeviceId();
    void setEditing(bool editing, bool saving);

    ProfileServices m_services;
    QString m_title;
    std::shared_ptr<Watch<std::optional<UserEntity>>> m_userWatch;
    bool m_editing = false;
    bool m_saving = false;
    bool m_deleting = false;
    bool m_signingOut = false;     // from the press until the question and the sign-out have ended
    bool m_signOutRunning = false; // from the confirmation until the sign-out has ended
    QString m_nameDraft;
    QString m_deviceId = QStringLiteral("\u2026");
    QObject* m_logins;
    QObject* m_syncStorage;
    QObject* m_stats;
    QObject* m_proxySettings = nullptr;
    std::optional<QCoro::Task<void>> m_task;
};

} // namespace qm
