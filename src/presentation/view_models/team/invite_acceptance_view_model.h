#pragma once

#include "domain/entities/invite_preview_entity.h"
#include "presentation/base/view_model.h"
#include "presentation/view_models/team/team_dependencies.h"
#include "presentation/view_models/team/team_navigation.h"

#include <QString>

#include <optional>

namespace qm {

// The page of an invite link ("/join/<token>"): who invites the user to which team, with Accept and
// Decline. Joining always takes the user's press: a link that asks to join at once only brings the Accept
// button into focus. A guest is told to sign in first (the invite is parked until then); a preview that
// failed can be loaded again.
class InviteAcceptanceViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the invite page")
    Q_PROPERTY(QString token READ token CONSTANT)
    Q_PROPERTY(bool autoJoinRequested READ autoJoinRequested CONSTANT)
    Q_PROPERTY(bool guest READ isGuest NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString membersText READ membersText NOTIFY changed)
    Q_PROPERTY(bool full READ isFull NOTIFY changed)
    Q_PROPERTY(bool accepting READ isAccepting NOTIFY changed)
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY changed)
public:
    InviteAcceptanceViewModel(InviteAcceptanceDependencies deps, TeamNavigation navigation, QString token,
                              bool autoJoin, QObject* parent = nullptr);
    ~InviteAcceptanceViewModel() override;

    const QString& token() const { return m_token; }
    bool autoJoinRequested() const { return m_autoJoin; }
    bool isGuest() const;
    bool isLoading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool hasPreview() const { return m_preview.has_value(); }
    const std::optional<InvitePreviewEntity>& preview() const { return m_preview; }
    QString heading() const;
    QString description() const;
    QString membersText() const;
    bool isFull() const { return m_preview && m_preview->isFull(); }
    bool isAccepting() const { return m_accepting; }
    bool canAccept() const;

    // Loads the preview (again after a failure).
    Q_INVOKABLE void retry();
    Q_INVOKABLE void accept();
    // Forgets a parked invite and goes home; nothing reaches the server.
    Q_INVOKABLE void decline();
    // The back arrow: home, whatever the stack holds (a link opened from outside is the only page).
    Q_INVOKABLE void goHome();
    // For a guest: parks the invite and opens the sign-in page.
    Q_INVOKABLE void signIn();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadPreview();
    QCoro::Task<void> acceptFlow();
    QCoro::Task<void> join();

    InviteAcceptanceDependencies m_deps;
    CurrentUser& m_user;
    TeamNavigation m_navigation;
    QString m_token;
    bool m_autoJoin;
    std::optional<InvitePreviewEntity> m_preview;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_accepting = false;
    quint64 m_load = 0;
};

} // namespace qm
