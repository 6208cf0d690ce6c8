/*
 * Stops a save whose content the workspace already holds, and prepares a found link for another
 * run. The guard looks the hash up, asks through the callbacks it was given and carries out the
 * answer. Once a duplicate is found the result is true whatever the user chose. reprocessedCopy
 * only builds a value; storing it is left to the caller.
 */
#include "presentation/view_models/link_editor/link_editor_duplicate_guard.h"

#include "domain/repositories/link_repository.h"

namespace qm {

QString duplicateActionText(DuplicateAction action) {
    switch (action) {
    case DuplicateAction::reprocess:
        return QStringLiteral("DuplicateAction.reprocess");
    case DuplicateAction::viewExisting:
        return QStringLiteral("DuplicateAction.viewExisting");
    case DuplicateAction::cancel:
        break;
    }
    return QStringLiteral("DuplicateAction.cancel");
}

QCoro::Task<bool> abortSaveForDuplicate(std::optional<QString> contentHash, std::optional<QString> editedLinkId,
                                        LinkRepository& links, QString userId,
                                        std::optional<QString> workspaceId, DuplicateGuardUi ui) {
    if (!contentHash || contentHash->isEmpty())
        co_return false;
    const std::optional<LinkEntity> found = co_await links.findByContentHash(*contentHash, userId, workspaceId);
    // Saving a link again finds its own hash, which must not count as a duplicate.
    if (!found || (editedLinkId && found->id() == *editedLinkId))
        co_return false;
    // Asked again after each wait that comes before a callback, since the screen can close
    // meanwhile. Without stillShown the screen counts as present.
    const auto shown = [&ui] { return !ui.stillShown || ui.stillShown(); };
    // Even when nobody can be asked, the duplicate still stops the save.
    if (!shown() || !ui.showDialog)
        co_return true;
    const std::optional<DuplicateAction> action = co_await ui.showDialog(*found);
    if (!shown() || !action)
        co_return true;
    switch (*action) {
    case DuplicateAction::reprocess:
        if (ui.reprocess)
            co_await ui.reprocess(*found);
        break;
    case DuplicateAction::viewExisting:
        if (ui.openDetail)
            ui.openDetail(found->id());
        break;
    case DuplicateAction::cancel:
        break;
    }
    co_return true;
}

LinkEntity reprocessedCopy(const LinkEntity& found, const QDateTime& now) {
    // Fields not named here keep their value; those given an empty optional are cleared.
    LinkEntity::CopyWith changes;
    changes.aiProcessingState = QStringLiteral("pending_reprocess");
    changes.updatedAt = now;
    changes.aiProcessingError = valueGetter<QString>(std::nullopt);
    changes.contentSummary = valueGetter<QString>(std::nullopt);
    changes.aiTags = valueGetter<QString>(std::nullopt);
    changes.aiProcessedAt = valueGetter<QDateTime>(std::nullopt);
    changes.aiModelUsed = valueGetter<QString>(std::nullopt);
    changes.rawInformation = valueGetter<QString>(std::nullopt);
    return found.copyWith(changes);
}

} // namespace qm
