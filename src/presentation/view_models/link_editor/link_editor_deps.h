#pragma once

#include "domain/entities/category_entity.h"
#include "domain/entities/tag_entity.h"
#include "domain/entities/workspace_entity.h"
#include "presentation/view_models/link_editor/photo_camera.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qm {

class AddLinkSessionNotifier;
class Clock;
class LinkRepository;
class OpenLinkOriginalUrlNotifier;
class TagRepository;

// What the editor reads and calls outside itself. The route binds these to the container's state; tests bind
// them to a real database and scripted answers. An empty function is a collaborator that is not there.
struct LinkEditorDeps {
    LinkRepository* links = nullptr;
    TagRepository* tags = nullptr;
    Clock* clock = nullptr;
    AddLinkSessionNotifier* session = nullptr;
    // Where the address being edited is published, so the clipboard offer does not propose it.
    OpenLinkOriginalUrlNotifier* openLink = nullptr;
    std::function<QString()> documentsDir;

    std::function<std::optional<QString>()> signedInUserId; // none for the guest
    std::function<std::optional<WorkspaceEntity>()> activeWorkspace;
    std::function<std::optional<QString>()> defaultSaveWorkspaceId;
    std::function<std::optional<WorkspaceEntity>()> personalWorkspace;
    std::function<QList<WorkspaceEntity>()> workspaces; // the user's teams
    std::function<bool()> guestMode;
    std::function<bool()> online;
    // The user's role in a team workspace, none while unknown.
    std::function<std::optional<QString>(QString workspaceId)> teamRole;
    std::function<QList<CategoryEntity>(std::optional<QString> workspaceId)> categories;
    // The category list is still loading / could not be read.
    std::function<bool()> categoriesLoading;
    // The list of workspaces to save to is read for the first time; its read failed.
    std::function<bool()> workspacesLoading;
    std::function<bool()> workspacesFailed;
    std::function<bool()> categoriesFailed;
    // The tags of a catalogue now; `changed` runs (in `context`) when a catalogue that loads later changes.
    std::function<QList<TagEntity>(bool personal, std::optional<QString> workspaceId, QObject* context,
                                   std::function<void()> changed)>
        tagCatalogue;

    std::function<bool(QString sourceType)> initialIsPrivateFor;
    std::function<bool()> filesDefaultPrivate;
    std::function<QCoro::Task<bool>()> ensureAiConsent;
    // The same for an action the user starts by hand (re-process, Process with AI); ensureAiConsent if empty.
    std::function<QCoro::Task<bool>()> ensureAiConsentForAction;
    std::function<QCoro::Task<void>()> triggerProcessing;
    // A run the user asked for by hand: the link's failure streak is forgotten and the queue is asked for a
    // run; false when the queue will not take the link now. Empty: triggerProcessing, taken as true.
    std::function<QCoro::Task<bool>(QString linkId)> requestReprocess;
    // Marks the link's description as the user's own text (or no longer), so processing never replaces it.
    std::function<QCoro::Task<void>(QString linkId, bool userText)> markUserText;
    std::function<QCoro::Task<bool>(QString linkId)> onEntryCreated;
    std::function<QCoro::Task<bool>(QString linkId)> pushLink;
    std::function<void()> triggerBackgroundSync;
    std::function<QCoro::Task<void>(QString workspaceId)> switchWorkspace;
    // Replaces a link's tags; throws what went wrong.
    std::function<QCoro::Task<void>(QString linkId, QStringList tagIds)> setTagsForLink;
    std::function<void(QString linkId)> markTitleLocked;
    std::function<void(QString linkId)> invalidateLink;
    std::function<QCoro::Task<std::optional<QString>>(QString url)> fetchTitle;
    // True when a link other than `exceptLinkId` stores `storedPath` as its media.
    std::function<QCoro::Task<bool>(QString storedPath, QString exceptLinkId)> mediaUsedElsewhere;
    // Makes the optimised copy of a photo; the path to use.
    std::function<QCoro::Task<QString>(QString path)> optimizePhoto;
    // The computer's cameras; the camera button shows only when there is one.
    std::function<QList<CameraInput>()> cameraInputs;
};

} // namespace qm
