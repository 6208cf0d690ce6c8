#pragma once

#include "domain/entities/team_invite_entity.h"
#include "presentation/base/view_model.h"
#include "presentation/view_models/team/team_dependencies.h"
#include "presentation/view_models/team/team_navigation.h"

#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class CatalogMessages;
class TeamMembersModel;
class WorkspaceDissolveController;

// The management page of one team: its members for everyone, invites, member removal and dissolving for
// its owners, leaving (members) or deleting (owners). Every action refuses to start while another one runs,
// so a double click never creates two invites or sends two deletes. A guest gets an empty page.
class TeamSettingsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the team settings page")
    Q_PROPERTY(bool guest READ isGuest NOTIFY changed)
    Q_PROPERTY(QString workspaceId READ workspaceId CONSTANT)
    Q_PROPERTY(QString workspaceName READ workspaceName CONSTANT)
    Q_PROPERTY(QObject* members READ membersObject CONSTANT)
    Q_PROPERTY(bool membersLoading READ membersLoading NOTIFY changed)
    Q_PROPERTY(bool membersReady READ membersReady NOTIFY changed)
    Q_PROPERTY(QString membersHeader READ membersHeader NOTIFY changed)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    Q_PROPERTY(bool online READ isOnline NOTIFY changed)
    Q_PROPERTY(bool inviteAsOwner READ inviteAsOwner WRITE setInviteAsOwner NOTIFY inviteChanged)
    // "Multi-use link · expires in …" for the held invite; empty without one.
    Q_PROPERTY(QString inviteMeta READ inviteMeta NOTIFY inviteChanged)
    // The held invite's address (only one made on this device has it), shown as selectable text.
    Q_PROPERTY(QString inviteLink READ inviteLink NOTIFY inviteChanged)
    Q_PROPERTY(bool inviteLoading READ inviteLoading NOTIFY inviteChanged)
    // The progress dialog of a dissolve.
    Q_PROPERTY(bool dissolveDialogOpen READ dissolveDialogOpen NOTIFY dissolveChanged)
    // "Dissolving workspace…" while it runs; a dissolve that stopped short does not say it goes on.
    Q_PROPERTY(QString dissolveTitle READ dissolveTitle NOTIFY dissolveChanged)
    Q_PROPERTY(qreal dissolveFraction READ dissolveFraction NOTIFY dissolveChanged)
    Q_PROPERTY(QString dissolveDetail READ dissolveDetail NOTIFY dissolveChanged)
    Q_PROPERTY(QString dissolveButtonLabel READ dissolveButtonLabel NOTIFY dissolveChanged)
    // The dissolve stopped short (offline, or failed): the bar stands still and the detail says why.
    Q_PROPERTY(bool dissolveStopped READ dissolveStopped NOTIFY dissolveChanged)
public:
    TeamSettingsViewModel(TeamSettingsDependencies deps, TeamNavigation navigation, QString workspaceId,
                          QString workspaceName, bool showInviteNudge, QObject* parent = nullptr);
    ~TeamSettingsViewModel() override;

    bool isGuest() const;
    const QString& workspaceId() const { return m_workspaceId; }
    const QString& workspaceName() const { return m_workspaceName; }
    TeamMembersModel* members() const { return m_members.get(); }
    QObject* membersObject() const;
    bool membersLoading() const;
    bool membersReady() const;
    QString membersHeader() const;
    int maxTeamSize() const;
    bool isOwner() const;
    bool isOnline() const;
    bool inviteAsOwner() const { return m_inviteAsOwner; }
    void setInviteAsOwner(bool owner);
    QString inviteMeta() const;
    QString inviteLink() const;
    bool inviteLoading() const { return m_inviteLoading; }
    const std::optional<TeamInviteEntity>& heldInvite() const { return m_invite; }
    bool dissolveDialogOpen() const { return m_dissolveDialogOpen; }
    QString dissolveTitle() const;
    qreal dissolveFraction() const;
    QString dissolveDetail() const;
    QString dissolveButtonLabel() const;
    bool dissolveStopped() const;

    // A member's label: the display name, else the e-mail, else the id (its first eight characters in the
    // catalogue's "User …" text when it is longer).
    // The row's label: memberLabel, except that the signed-in user's row is the user's name, else "You"
    // (never an address or a fragment of an id: the address shows on the line below).
    Q_INVOKABLE QString rowLabel(const QString& displayName, const QString& email, const QString& userId) const;
    Q_INVOKABLE static QString memberLabel(const QString& displayName, const QString& email,
                                           const QString& userId);
    // The name a row's initials are made from: the member's name, else the address (as on the link cards),
    // never the row's label ("You" is no one's initials).
    Q_INVOKABLE static QString initialsName(const QString& displayName, const QString& email);
    Q_INVOKABLE QString roleLabel(const QString& role) const;
    // Owners may remove any member who is not an owner.
    Q_INVOKABLE bool canRemove(const QString& role) const;
    // Days from `now` until `expiresAt` as a person reads them: the nearest whole number (an invite made a
    // moment ago for seven days has seven left), at least 1 while it has not expired, at most 365; 0 once it
    // has.
    static int daysUntil(const QDateTime& now, const QDateTime& expiresAt);

    // The three invite channels; `anchor` is the scene rectangle the share sheet points at.
    Q_INVOKABLE void openQr();
    // Puts the shown invite address on the clipboard and confirms it.
    Q_INVOKABLE void copyInviteLink();
    Q_INVOKABLE void emailInvite();
    Q_INVOKABLE void shareLink(QRectF anchor = {});
    Q_INVOKABLE void removeMember(const QString& userId);
    Q_INVOKABLE void leaveOrDelete();
    Q_INVOKABLE void dissolve();
    // The progress dialog's button; after a finished dissolve the page closes too.
    Q_INVOKABLE void closeDissolveDialog();

Q_SIGNALS:
    void changed();
    void inviteChanged();
    void dissolveChanged();
    // The QR channel: the page shows the invite sheet with the link.
    void qrInviteRequested(const QString& link, const QString& teamName);

private:
    enum class Channel { qr, email, share };
    void startChannel(Channel channel, QRectF anchor);
    QCoro::Task<void> runChannel(Channel channel, QRectF anchor);
    QCoro::Task<void> refreshInviteMeta();
    QCoro::Task<std::optional<TeamInviteEntity>> ensureInvite();
    QCoro::Task<void> confirmRemove(QString userId);
    QCoro::Task<void> confirmLeaveOrDelete(bool owner);
    QCoro::Task<void> confirmDissolve(int memberCount);
    // A notice worded by `word`, again after a change of language.
    void snack(std::function<QString()> word, bool error = false);
    void showNudge();
    void followDissolve();
    bool canStart() const;
    // Follows the team in the person's workspaces: once it has gone (deleted, dissolved or left elsewhere,
    // or the person removed), the page closes with a sentence saying so.
    void followTeam();
    void closeGone(bool teamDeleted);
    // After the server answered that the team is gone: stop offering it, leave it if it is the active
    // workspace, and start the sync that purges it.
    void leaveGoneTeam();

    TeamSettingsDependencies m_deps;
    TeamNavigation m_navigation;
    QString m_workspaceId;
    QString m_workspaceName;
    std::unique_ptr<TeamMembersModel> m_members;
    std::unique_ptr<CatalogMessages> m_messages;
    std::optional<TeamInviteEntity> m_invite;
    // The co-owner switch when the held invite was made here; none for an invite of the server's list.
    std::optional<bool> m_inviteMadeAsOwner;
    bool m_inviteLoading = false;
    bool m_inviteAsOwner = false;
    QPointer<WorkspaceDissolveController> m_dissolve;
    bool m_dissolveDialogOpen = false;
    bool m_leftSignedOut = false; // the page has asked to close after a sign-out
    bool m_teamListed = false;    // the team was among the person's workspaces while the page was shown
    bool m_wasOwner = false;      // whether the person owned it then
    bool m_endingHere = false;    // a leave or delete of this page runs; it closes the page itself
    bool m_leftGone = false;      // the page has asked to close after the team went
};

} // namespace qm
