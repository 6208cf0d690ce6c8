// The save sequence: duplicate guard, consent, the write, tags, media and follow-ups.

#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include "core/utils/clock.h"
#include "core/utils/app_logger.h"
#include "core/utils/content_hash_generator.h"
#include "core/utils/next_emission.h"
#include "core/utils/web_url_policy.h"
#include "domain/repositories/link_repository.h"
#include "domain/usecases/tag_category_resolution.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/base/prompter.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/view_models/link_editor/link_editor_save.h"
#include "presentation/view_models/link_editor/link_editor_shared.h"
#include "presentation/view_models/link_editor/tag_input_model.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/helpers/language_follow.h"

#include <QScopeGuard>

#include <QUuid>

namespace qm {

using namespace link_editor_shared;

namespace {

// Resets the saving flag when a save ends in any way, unless the view model went away meanwhile.
struct SavingReset {
    QPointer<LinkEditorViewModel> vm;
    std::function<void()> reset;
    ~SavingReset() {
        if (vm && reset)
            reset();
    }
};

// The row is written but a step after it failed: the user learns, in a sentence of the catalogue, that the
// link is saved and what did not happen.
void reportPartialSave(Prompter& prompter, const std::exception_ptr& error, const QString& logMessage,
                       const std::function<QString(const QString&)>& notice) {
    AppLogger::error(logMessage, kTag, {error, {}, {}, {}});
    prompter.showSnackBar(
        wordedNotice([notice, reason = userErrorWording(error)] { return notice(reason()); }, true));
}

} // namespace

void LinkEditorViewModel::save() {
    if (m_saving)
        return;
    runAction(kTag, [this] { return runSave(); }, [](const QString& error) { return texts().editorSaveFailed(error); });
}

QCoro::Task<std::optional<QString>> LinkEditorViewModel::attachmentPathForHash() {
    if (m_pickedPath)
        co_return std::optional<QString>(m_pickedPath); // a copy: QCoro moves from what it returns
    if (!m_attachmentPath)
        co_return std::nullopt;
    // A stored path that is refused (outside the application's folders) is hashed as no file.
    const auto files = m_files;
    co_return co_await shown(files->getDocumentPath(*m_attachmentPath));
}

QCoro::Task<std::optional<DuplicateAction>> LinkEditorViewModel::askDuplicate(LinkEntity found) {
    m_duplicateAnswer.reset();
    m_duplicatePending = true;
    Q_EMIT duplicateDialogRequested(texts().duplicateDialogTitle(), texts().duplicateDialogContent(found.title()));
    // While the question is open, a change of the interface language asks it again in the new language (the
    // dialog shown takes the new texts and stays open).
    const QMetaObject::Connection reword = followLanguage(this, [this, title = found.title()] {
        if (m_duplicatePending)
            Q_EMIT duplicateDialogRequested(texts().duplicateDialogTitle(), texts().duplicateDialogContent(title));
    });
    const auto stopRewording = qScopeGuard([reword] { QObject::disconnect(reword); });
    int answer = -1;
    if (m_duplicateAnswer) {
        answer = *m_duplicateAnswer;
    } else {
        const QPointer<LinkEditorViewModel> self(this);
        answer = (co_await nextArgument(this, &LinkEditorViewModel::duplicateAnswered)).value_or(-1);
        if (!self)
            throw ViewGone{};
    }
    m_duplicatePending = false;
    switch (answer) {
    case 0:
        co_return DuplicateAction::reprocess;
    case 1:
        co_return DuplicateAction::viewExisting;
    case 2:
        co_return DuplicateAction::cancel;
    default:
        co_return std::nullopt;
    }
}

void LinkEditorViewModel::answerDuplicate(int action) {
    if (!m_duplicatePending)
        return;
    m_duplicatePending = false;
    m_duplicateAnswer = action;
    Q_EMIT duplicateAnswered(action);
}

QCoro::Task<void> LinkEditorViewModel::reprocessFound(LinkEntity found) {
    const auto consent = m_deps.ensureAiConsentForAction ? m_deps.ensureAiConsentForAction : m_deps.ensureAiConsent;
    const bool consented = consent ? co_await shown(consent()) : true;
    if (!consented)
        co_return;
    const QDateTime now = m_deps.clock ? m_deps.clock->now() : QDateTime::currentDateTimeUtc();
    co_await shown(m_deps.links->updateLink(reprocessedCopy(found, now.toUTC())));
    if (m_deps.invalidateLink)
        m_deps.invalidateLink(found.id());
    const bool runs = co_await askQueueToReprocess(found.id());
    prompter().showSnackBar(wordedNotice(
        [runs] { return runs ? texts().detailReProcessSuccess() : texts().editorProcessingNotRunning(); },
        !runs));
    Q_EMIT openLinkRequested(QStringLiteral("/link/") + found.id());
}

QCoro::Task<bool> LinkEditorViewModel::askQueueToReprocess(QString linkId) {
    // The user asked for this link: a streak of failures earlier in the session does not hold it back.
    const auto request = m_deps.requestReprocess;
    if (request)
        co_return co_await shown(request(linkId));
    const auto trigger = m_deps.triggerProcessing;
    if (trigger)
        co_await shown(trigger());
    co_return true;
}

QCoro::Task<void> LinkEditorViewModel::syncTags(QString linkId, bool personal, std::optional<QString> workspaceId) {
    QStringList names;
    for (const TagEntity& tag : m_tagInput->tags())
        names.append(tag.name());
    QStringList ids;
    if (!names.isEmpty())
        ids = co_await shown(resolveOrCreateTagIds(names, *m_deps.tags, userId(), workspaceId, personal,
                                                   *m_deps.clock));
    const auto setTags = m_deps.setTagsForLink;
    if (setTags)
        co_await shown(setTags(linkId, ids));
}

QCoro::Task<void> LinkEditorViewModel::discardReplacedMedia(std::optional<QString> previous,
                                                           std::optional<QString> now, QString linkId) {
    if (!previous || previous->isEmpty() || previous == now)
        co_return;
    // Another link may hold the same stored file (a copy made on this device); then it stays.
    const auto usedElsewhere = m_deps.mediaUsedElsewhere;
    const auto files = m_files;
    // Without a way to tell, the file stays.
    if (!usedElsewhere || co_await shown(usedElsewhere(*previous, linkId)))
        co_return;
    co_await shown(files->deleteFile(*previous));
}

QCoro::Task<void> LinkEditorViewModel::runSave() {
    // 1. An address the user changed validates; neither it nor a changed content is stored when over its
    // limit. What the user left as stored is not written, so it is not judged either.
    const QString trimmedUrl = m_url.trimmed();
    if (!m_fileMode && urlChanged() && (urlTooLong() || (!trimmedUrl.isEmpty() && !isSafeWebUrl(trimmedUrl)))) {
        m_urlError = urlTooLong() ? texts().editorUrlTooLong() : texts().editorUrlInvalid();
        Q_EMIT formChanged();
        co_return;
    }
    if (descriptionTooLong()) {
        m_descriptionError = texts().editorContentTooLong();
        Q_EMIT formChanged();
        co_return;
    }
    // A new entry needs something of its own: an address, some text or a file.
    const bool hasFile = m_fileMode && (m_pickedPath || m_attachmentPath);
    if (!editMode() && !m_savedLinkId && !hasFile && (m_fileMode || trimmedUrl.isEmpty()) &&
        m_description.trimmed().isEmpty() && m_title.trimmed().isEmpty()) {
        prompter().showSnackBar(wordedNotice([] { return texts().editorNothingToSave(); }, true));
        co_return;
    }
    // 2. The inputs.
    const QString title = editorResolvedTitle(m_title, m_createdAt, m_fileMode);
    const std::optional<QString> url = m_fileMode ? std::nullopt : nonEmpty(trimmedUrl);
    const std::optional<QString> description = nonEmpty(m_description.trimmed());
    const bool isPrivate = LinkEditorPrivacy::nextIsPrivate(m_privacy.isPrivate(), m_team, effectiveSourceType());
    const QDateTime now = (m_deps.clock ? m_deps.clock->now() : QDateTime::currentDateTimeUtc()).toUTC();
    // 3.
    if (!editMode()) {
        AppLogger::log(QStringLiteral("editor.save NEW url=") + orText(url, QStringLiteral("(empty)")) +
                           QStringLiteral(" prefillUrl=") +
                           orText(m_prefill ? m_prefill->url : std::nullopt, QStringLiteral("(none)")) +
                           QStringLiteral(" prefillKey=") + (m_prefill ? m_prefill->identityKey() : QStringLiteral("(none)")) +
                           QStringLiteral(" sourceType=") + effectiveSourceType(),
                       kIntakeTag);
    }
    // 4. A save in progress is a change: a share that arrives meanwhile waits for it.
    m_saving = true;
    if (m_deps.session)
        m_deps.session->setEditorDirty();
    Q_EMIT formChanged();
    SavingReset resetSaving{QPointer<LinkEditorViewModel>(this), [this] {
                                m_saving = false;
                                Q_EMIT formChanged();
                            }};
    // 5.
    LinkRepository& links = *m_deps.links;
    const QString owner = userId();
    // A save again after a partial failure updates the link the first one wrote, as it is stored now.
    std::optional<LinkEntity> savedBefore;
    if (!editMode() && m_savedLinkId) {
        savedBefore = co_await shown(links.getLinkById(*m_savedLinkId, owner));
        if (!savedBefore)
            m_savedLinkId.reset(); // gone meanwhile: this save stores it anew
    }
    // 6. The content hash.
    std::optional<QString> fileForHash;
    if (m_fileMode)
        fileForHash = co_await attachmentPathForHash();
    const std::optional<QString> computed = co_await shown(resolveCaptureContentHash(fileForHash, url));
    const bool urlOrFileChanged = m_pickedPath.has_value() || url != m_initialUrl;
    const std::optional<LinkEntity>& storedBefore = savedBefore ? savedBefore : m_link;
    std::optional<QString> hashToStore =
        contentHashToStore(computed, storedBefore ? storedBefore->contentHash() : std::nullopt);
    if ((editMode() || savedBefore) && urlOrFileChanged)
        // A removed address takes its hash with it; a changed one brings its own.
        hashToStore = contentHashToStore(computed, std::nullopt);
    // 7.
    std::optional<QString> duplicateWorkspace = m_link ? m_link->workspaceId() : std::nullopt;
    if (!duplicateWorkspace)
        duplicateWorkspace = m_chosenWorkspace;
    if (!duplicateWorkspace && m_deps.activeWorkspace) {
        if (const auto active = m_deps.activeWorkspace())
            duplicateWorkspace = active->id();
    }
    // 8. The duplicate guard, for new content only: an edit that keeps its address and file is no duplicate
    // of an older link with the same address, and the link this editor saved already is not its own.
    const bool newContent = (!editMode() && !savedBefore) || urlOrFileChanged;
    const std::optional<QString> selfId = m_linkId ? m_linkId : m_savedLinkId;
    DuplicateGuardUi ui;
    ui.showDialog = [this](LinkEntity found) { return askDuplicate(std::move(found)); };
    ui.reprocess = [this](LinkEntity found) { return reprocessFound(std::move(found)); };
    ui.openDetail = [this](QString id) { Q_EMIT openLinkRequested(QStringLiteral("/link/") + id); };
    const QPointer<LinkEditorViewModel> self(this);
    ui.stillShown = [self] { return !self.isNull(); };
    if (newContent) {
        if (co_await shown(abortSaveForDuplicate(hashToStore, selfId, links, owner, duplicateWorkspace, ui)))
            co_return;
        // The personal workspace has two ids (the user's and its own row's): links may carry either.
        if (isPersonalId(duplicateWorkspace)) {
            const std::optional<WorkspaceEntity> personal =
                m_deps.personalWorkspace ? m_deps.personalWorkspace() : std::nullopt;
            for (const QString& other : {owner, personal ? personal->id() : QString()}) {
                if (other.isEmpty() || other == duplicateWorkspace)
                    continue;
                if (co_await shown(abortSaveForDuplicate(hashToStore, selfId, links, owner, other, ui)))
                    co_return;
            }
        }
    }
    // 9. Processing is decided from the private flag the link is stored with, once per new link.
    bool process = m_savedProcess;
    const auto consent = m_deps.ensureAiConsent;
    if (!editMode() && !savedBefore && !isPrivate)
        process = consent ? co_await shown(consent()) : false;
    // 10. The media.
    EditorMediaInput media;
    media.fileName = nonEmpty(m_fileName);
    media.pickedPath = m_pickedPath;
    media.editMode = editMode();
    media.storedMediaPath = storedBefore ? storedBefore->localMediaPath() : std::nullopt;
    media.attachmentPath = m_attachmentPath;
    if (editMode() && m_link)
        media.sourceType = m_link->sourceType();
    else if (savedBefore)
        media.sourceType = savedBefore->sourceType();
    else
        media.sourceType = m_prefillSourceType.value_or(QStringLiteral("manual"));
    if (media.sourceType.isEmpty())
        media.sourceType = QStringLiteral("manual");
    media.fileMode = m_fileMode;
    media.url = url;
    const auto files = m_files;
    const EditorMediaDraft draft = co_await shown(resolveEditorMedia(media, *files));
    // The file's own name goes with the file the row names, and with no other.
    const std::optional<QString> originalName = draft.localMediaPath ? m_originalName : std::nullopt;

    QString id;
    std::optional<QString> workspace;
    bool personal = true;
    std::optional<QString> replacedMedia; // a stored file this save let go of
    // Whether the stored description is the user's own text now; none: unchanged by this save.
    std::optional<bool> userText;
    if (!editMode()) {
        workspace = savedBefore ? savedBefore->workspaceId() : m_chosenWorkspace;
        if (!workspace && m_deps.activeWorkspace) {
            if (const auto active = m_deps.activeWorkspace())
                workspace = nonEmpty(active->id());
        }
        if (!workspace)
            workspace = owner;
        personal = !m_team;
    }
    if (!editMode() && !savedBefore) {
        // 11.
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        LinkEntity::Fields fields;
        fields.id = id;
        fields.userId = owner;
        fields.workspaceId = workspace;
        fields.url = url;
        fields.title = title;
        fields.description = description;
        fields.categoryId = m_categoryId;
        fields.sourceType = draft.sourceType;
        fields.localMediaPath = draft.localMediaPath;
        fields.originalFileName = originalName;
        fields.isPrivate = isPrivate;
        fields.createdAt = now;
        fields.updatedAt = now;
        fields.aiProcessingState = process ? QStringLiteral("pending") : QStringLiteral("none");
        fields.contentHash = hashToStore;
        fields.contentFormat = description ? std::optional<QString>(QStringLiteral("plain")) : std::nullopt;
        fields.contentLanguage = m_contentLanguage;
        co_await shown(links.saveLink(LinkEntity(fields)));
        m_savedLinkId = id;
        m_savedProcess = process;
        if (m_descriptionTyped && description)
            userText = true;
    } else {
        // 12. An edit, or a save again of the link this editor wrote after a partial failure: only what the
        // user changed since the form was filled or last saved goes over the row as it is now, so what
        // processing, sync or another device wrote meanwhile stays.
        id = editMode() ? *m_linkId : *m_savedLinkId;
        const QString rowOwner = editMode() ? m_link->userId() : owner;
        const std::optional<LinkEntity> current = co_await shown(links.getLinkById(id, rowOwner));
        const LinkEntity stored = current.value_or(editMode() ? *m_link : *savedBefore);
        EditorEdits edits;
        edits.descriptionUnchanged = m_description == m_initialDescription;
        edits.contentHash = hashToStore;
        edits.categoryId = m_categoryId;
        edits.initialCategoryId = m_initialCategory;
        edits.description = description;
        edits.contentLanguage = m_contentLanguage;
        edits.initialLanguage = m_initialLanguage;
        edits.title = title;
        edits.initialTitle = m_initialTitle;
        edits.url = url;
        edits.initialUrl = m_initialUrl;
        edits.isPrivate = isPrivate;
        edits.initialIsPrivate = m_initialPrivate;
        edits.mediaChanged = m_mediaEdited;
        edits.localMediaPath = draft.localMediaPath;
        edits.originalFileName = originalName;
        edits.sourceType = draft.sourceType;
        edits.urlOrFileChanged = urlOrFileChanged;
        edits.now = now;
        LinkEntity edited = applyEditorEdits(stored, edits);
        if (edited.localMediaPath() != stored.localMediaPath()) {
            // The server's copy is of the old file: media sync uploads the new one, or none is named any more.
            edited = edited.copyWithoutRemoteMedia();
            replacedMedia = stored.localMediaPath();
        }
        co_await shown(links.updateLink(edited));
        if (!edits.descriptionUnchanged)
            userText = description.has_value();
        if (editMode()) {
            workspace = stored.workspaceId().value_or(stored.userId());
            personal = !stored.workspaceId() || *stored.workspaceId() == stored.userId();
        }
    }
    // The row holds the form now: a save again writes only what the user changes from here on.
    m_initialTitle = title;
    m_initialUrl = url;
    m_initialDescription = m_description;
    m_initialCategory = m_categoryId;
    m_initialLanguage = m_contentLanguage;
    m_initialPrivate = isPrivate;
    m_mediaEdited = false;
    // The row is written: a picked file is the link's now, and a save again does not copy it again.
    if (m_pickedPath && draft.localMediaPath) {
        m_pickedPath.reset();
        m_attachmentPath = draft.localMediaPath;
        removeCameraFiles();
    }
    if (draft.localMediaPath == m_attachmentPath)
        m_temporaryCopy = false;

    // The row is written from here on: a failure says so and names what did not happen.
    const auto markUserText = m_deps.markUserText;
    if (markUserText && userText) {
        try {
            co_await shown(markUserText(id, *userText));
        } catch (const ViewGone&) {
            throw;
        } catch (...) {
            AppLogger::error(QStringLiteral("Marking the user's own text failed"), kTag,
                             {std::current_exception(), {}, {}, {}});
        }
    }
    if (replacedMedia) {
        try {
            co_await discardReplacedMedia(replacedMedia, draft.localMediaPath, id);
        } catch (const ViewGone&) {
            throw;
        } catch (...) {
            reportPartialSave(prompter(), std::current_exception(),
                              QStringLiteral("Removing the replaced file of a saved link failed"),
                              [](const QString& error) { return texts().editorSavedFileCleanupFailed(error); });
        }
    }
    try {
        QStringList tagIds;
        for (const TagEntity& tag : m_tagInput->tags())
            tagIds.append(tag.id());
        if (!editMode() || editorTagsChanged(editorTagKey(tagIds), m_initialTagKey)) {
            co_await syncTags(id, personal, personalTagWorkspace(personal, workspace));
            m_initialTagKey = editorTagKey(tagIds);
        }
    } catch (const ViewGone&) {
        throw;
    } catch (...) {
        reportPartialSave(prompter(), std::current_exception(), QStringLiteral("Storing the tags of a saved link failed"),
                          [](const QString& error) { return texts().editorSavedTagsFailed(error); });
        co_return;
    }
    const auto switchTo = m_deps.switchWorkspace;
    if (!editMode() && m_deps.activeWorkspace && switchTo) {
        const std::optional<WorkspaceEntity> active = m_deps.activeWorkspace();
        const bool alreadyThere = active && (active->id() == *workspace ||
                                             (isPersonalId(active->id()) && isPersonalId(workspace)));
        if (!alreadyThere) {
            try {
                co_await shown(switchTo(*workspace));
            } catch (const ViewGone&) {
                throw;
            } catch (...) {
                reportPartialSave(prompter(), std::current_exception(),
                                  QStringLiteral("Opening the saved link's workspace failed"),
                                  [](const QString& error) { return texts().editorSavedWorkspaceFailed(error); });
                co_return;
            }
        }
    }
    // 13.
    if (m_titleSetByUser && m_deps.markTitleLocked) {
        try {
            m_deps.markTitleLocked(id);
        } catch (...) {
            // The lock holds for this session even when it could not be stored.
            AppLogger::error(QStringLiteral("Storing the title lock failed"), kTag,
                             {std::current_exception(), {}, {}, {}});
        }
    }
    // 14. Follow-ups outlive the screen.
    const auto onEntryCreated = m_deps.onEntryCreated;
    const auto pushLink = m_deps.pushLink;
    if (!editMode() && process && onEntryCreated) {
        [](QString linkId, decltype(onEntryCreated) created, decltype(pushLink) push) -> QCoro::Task<void> {
            bool handled = false;
            try {
                handled = co_await created(linkId);
            } catch (...) {
                handled = false;
            }
            if (!handled && push) {
                try {
                    co_await push(linkId);
                } catch (...) {
                }
            }
        }(id, onEntryCreated, pushLink);
    } else if (pushLink) {
        [](QString linkId, decltype(pushLink) push) -> QCoro::Task<void> {
            try {
                co_await push(linkId);
            } catch (...) {
            }
        }(id, pushLink);
    }
    // 15.
    if (draft.localMediaPath && m_deps.triggerBackgroundSync)
        m_deps.triggerBackgroundSync();
    // 16.
    if (m_contentLanguage != m_sentLanguage) {
        try {
            // The save wrote the row as well, so the relabel is not the row's only change to send.
            co_await shown(links.setContentLanguage(id, m_contentLanguage, false));
            m_sentLanguage = m_contentLanguage;
        } catch (const ViewGone&) {
            throw;
        } catch (...) {
        }
    }
    // 17.
    if (m_deps.invalidateLink)
        m_deps.invalidateLink(id);
    // 18.
    m_saved = true;
    releaseSession(false);
    Q_EMIT closeRequested();
}

} // namespace qm
