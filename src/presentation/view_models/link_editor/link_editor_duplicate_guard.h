#pragma once

#include "domain/entities/link_entity.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class LinkRepository;

enum class DuplicateAction { reprocess, viewExisting, cancel };

// "DuplicateAction." and the value's name.
QString duplicateActionText(DuplicateAction action);

// What the guard asks of its screen.
struct DuplicateGuardUi {
    // The duplicate dialog for the found link; none when it was dismissed without an answer.
    std::function<QCoro::Task<std::optional<DuplicateAction>>(LinkEntity found)> showDialog;
    std::function<QCoro::Task<void>(LinkEntity found)> reprocess;
    std::function<void(QString linkId)> openDetail;
    // False once the screen is gone: nothing more is shown or done.
    std::function<bool()> stillShown;
};

// True when another link with the same content hash exists in the workspace: the save must stop. The user is
// asked what to do with the found link first. No hash, or only the edited link itself, lets the save go on.
QCoro::Task<bool> abortSaveForDuplicate(std::optional<QString> contentHash, std::optional<QString> editedLinkId,
                                        LinkRepository& links, QString userId,
                                        std::optional<QString> workspaceId, DuplicateGuardUi ui);

// The found link queued for processing again: what enrichment wrote is cleared; the user's description and
// the content hash stay.
LinkEntity reprocessedCopy(const LinkEntity& found, const QDateTime& now);

} // namespace qm
