/*
 * Takes the user from the choice of a share form to the finished share, with a notice when it
 * fails.
 */
#include "presentation/helpers/link_share_launcher.h"

#include "core/errors/error_text.h"
#include "core/utils/app_logger.h"
#include "core/utils/link_share_messages.h"
#include "core/utils/link_share_subject.h"

namespace qm {

QCoro::Task<void> launchLinkShare(QPointer<LinkShareUi> ui, LinkShareSubject link,
                                  LinkOutboundSharer* sharer) {
    if (!ui)
        co_return;
    const auto modes = orderedShareModes(link);
    const std::optional<LinkShareOutboundMode> chosen = co_await ui->chooseShareMode(modes);
    // No choice means the user backed out, which shows no notice. The view may also have gone
    // during the wait.
    if (!chosen || !ui)
        co_return;
    // Read while the view is known to exist, since it may vanish during the share.
    const LinkShareExportSectionTitles titles = linkShareExportSectionTitles(ui->messages());
    bool shared = false;
    try {
        shared = co_await sharer->share(link, *chosen, titles);
    } catch (...) {
        // The sharer should answer false; an escaped failure must still not leave this action.
        const auto error = std::current_exception();
        // Unexpected failures are rethrown; expected ones are logged and end in the notice.
        if (!isExpectedFailure(error))
            throw;
        AppLogger::error(QStringLiteral("Link share failed"), QStringLiteral("LinkShare"), {error});
    }
    if (!shared && ui)
        ui->showShareFailed();
}

} // namespace qm
