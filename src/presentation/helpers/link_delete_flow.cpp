/*
 * Runs the confirmation and the deletion of a link as one coroutine and reports which way it
 * ended. Both waits go through awaitWhileShown with the same `screen`, and the deletion is not
 * started until the question has been answered with yes.
 */
#include "presentation/helpers/link_delete_flow.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/base/view_model.h"

namespace qm {

QCoro::Task<LinkDeleteOutcome> confirmAndDeleteLink(QPointer<const QObject> screen, Prompter* prompter,
                                                    PlatformActions* platform,
                                                    std::function<QCoro::Task<bool>()> deleteLink) {
    ConfirmRequest question = wordedConfirm([](ConfirmRequest& r) {
        const AppLocalizations& texts = L10n::instance().current();
        r.title = texts.dialogDeleteLinkTitle();
        r.message = texts.dialogDeleteLinkContent();
        r.confirmLabel = texts.dialogDelete();
        r.cancelLabel = texts.teamSettingsDissolveProgressCancel();
    });
    question.destructive = true;
    // Each step is made before it is awaited: no temporary of the call lives across the suspension.
    QCoro::Task<bool> asking = detail::awaitWhileShown<bool>(screen, prompter->confirm(std::move(question)));
    if (!co_await std::move(asking))
        co_return LinkDeleteOutcome::declined;
    // Placed after the answer, so a declined question gives no haptic.
    platform->lightHaptic();
    QCoro::Task<bool> deleting = detail::awaitWhileShown<bool>(screen, deleteLink());
    const bool deleted = co_await std::move(deleting);
    // Only a false answer from `deleteLink` becomes `failed`; nothing is caught here, so an
    // exception that reaches this coroutine goes on to the caller.
    co_return deleted ? LinkDeleteOutcome::deleted : LinkDeleteOutcome::failed;
}

} // namespace qm
