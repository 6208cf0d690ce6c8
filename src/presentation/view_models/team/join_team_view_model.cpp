/*
 * Takes invite text typed or scanned into the join dialog down to one token and hands it to the
 * invite page. Typed text is parsed and may set an error; scanned text is only checked and dropped
 * silently when it does not pass. Both ways end in continueWithToken, and a guest is turned back
 * before either gets there.
 */
#include "presentation/view_models/team/join_team_view_model.h"

#include "core/routing/join_invite.h"
#include "core/utils/team_invite_link.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/current_user.h"
#include "presentation/helpers/language_follow.h"

namespace qm {

JoinTeamViewModel::JoinTeamViewModel(const ScreenServices& screens, CurrentUser& user,
                                     TeamNavigation navigation, bool cameraAvailable, QObject* parent)
    : ViewModel(screens, parent),
      m_user(user),
      m_navigation(std::move(navigation)),
      m_cameraAvailable(cameraAvailable) {
    connect(&m_user, &CurrentUser::changed, this, &JoinTeamViewModel::guestChanged);
    followLanguage(this, [this] {
        // The only error ever stored is this one sentence, so a language change can fetch it anew
        // without remembering which error it was.
        if (m_errorText.isEmpty())
            return;
        m_errorText = L10n::instance().current().workspaceJoinTeamInvalid();
        Q_EMIT errorTextChanged();
    });
}

JoinTeamViewModel::~JoinTeamViewModel() = default;

bool JoinTeamViewModel::isGuest() const {
    return m_user.isGuest();
}

void JoinTeamViewModel::textEdited() {
    if (m_errorText.isEmpty())
        return;
    m_errorText.clear();
    Q_EMIT errorTextChanged();
}

void JoinTeamViewModel::submit(const QString& text) {
    if (isGuest())
        return;
    // Cut before parsing, so text pasted past 128 characters is judged by its first 128 alone.
    const std::optional<QString> token = parseInviteTokenInput(text.left(kMaxInputLength));
    if (!token) {
        m_errorText = L10n::instance().current().workspaceJoinTeamInvalid();
        Q_EMIT errorTextChanged();
        return;
    }
    continueWithToken(*token);
}

void JoinTeamViewModel::scanned(const QString& token) {
    if (isGuest() || token.isEmpty())
        return;
    // The scan sheet hands over parsed tokens only; checked again all the same.
    if (!isValidInviteToken(token))
        return;
    continueWithToken(token);
}

void JoinTeamViewModel::continueWithToken(const QString& token) {
    // The close request goes out first, so that the page is pushed onto the stack below the
    // dialog.
    Q_EMIT closeRequested();
    m_navigation.push(joinInvitePath(token));
}

} // namespace qm
