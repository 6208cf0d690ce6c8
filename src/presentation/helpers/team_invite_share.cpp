/*
 * Builds the wording or the mailto address of a team invite and hands it to the sharing interface,
 * answering with a plain bool. Both coroutines pass exceptions through one filter, which lets
 * expected failures end as false and rethrows the others.
 */
#include "presentation/helpers/team_invite_share.h"

#include "core/errors/error_text.h"
#include "core/utils/team_invite_link.h"
#include "presentation/helpers/system_share.h"

#include <QUrl>

namespace qm {

namespace {
// Sharing and e-mailing report failure as false; programming errors still surface.
void swallowExpectedFailure() {
    // Works only when called from a catch block: the bare throw rethrows the exception being
    // handled there.
    if (!isExpectedFailure(std::current_exception()))
        throw;
}
} // namespace

QCoro::Task<bool> shareTeamInviteLink(SystemShare* share, QRectF anchor, QString link,
                                      const TeamInviteMessages* messages, QString teamName) {
    try {
        const QString product = inviteProductDisplayName();
        const QString subject = messages->teamInviteEmailSubject(teamName, product);
        const QString text = messages->teamInviteShareMessage(teamName, product, link);
        const ShareSheetResult result = co_await share->shareText(text, subject, anchor);
        co_return result != ShareSheetResult::unavailable;
    } catch (...) {
        swallowExpectedFailure();
    }
    co_return false;
}

QCoro::Task<bool> emailTeamInviteLink(SystemShare* share, QString link, QString senderLabel,
                                      const TeamInviteMessages* messages, QString teamName) {
    try {
        const QString address = teamInviteMailtoAddress(link, senderLabel, *messages, teamName);
        const QUrl url = QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode);
        // Awaited inside the try block, so that an exception from the launcher reaches the handler
        // below as well.
        co_return co_await share->openExternalUrl(url);
    } catch (...) {
        swallowExpectedFailure();
    }
    co_return false;
}

} // namespace qm
