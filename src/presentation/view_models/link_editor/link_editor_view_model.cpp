// The editor is made here; what the page shows and how the form opens (a share's prefill, a stored link).

#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include "core/constants/app_constants.h"
#include "core/utils/attachment_name.h"
#include "core/utils/clock.h"
#include "core/utils/app_logger.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/base/async_value.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/category_color.h"
#include "presentation/helpers/open_link_original_url_binding.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/capture_workspace.h"
#include "presentation/state/link_move_copy_controller.h"
#include "presentation/state/workspace_scope.h"
#include "presentation/view_models/link_editor/link_editor_default_title.h"
#include "presentation/view_models/link_editor/link_editor_save.h"
#include "presentation/view_models/link_editor/link_editor_shared.h"
#include "presentation/view_models/link_editor/tag_input_model.h"
#include "presentation/widgets/workspace_selector_model.h"
#include "presentation/helpers/language_follow.h"

#include <QVariantMap>

#include <algorithm>

namespace qm {

using namespace link_editor_shared;

namespace {

// "#AARRGGBB" of a category's colour, empty when it does not read (the page draws the outline colour).
QString colorText(const std::optional<QString>& stored) {
    // A category without a stored colour and one whose text cannot be parsed end the same way, as
    // an empty string.
    const std::optional<QColor> color = stored ? parseCategoryColor(*stored) : std::nullopt;
    return color ? color->name(QColor::HexArgb) : QString();
}

// A free function that takes its service and path by value, because it runs on after the editor
// that started it is destroyed. Nobody awaits it, so a failure is caught and logged here or it
// would go unnoticed.
QCoro::Task<void> deleteDetached(LocalFileService files, QString storedPath) {
    try {
        co_await files.deleteFile(storedPath);
    } catch (...) {
        AppLogger::error(QStringLiteral("Deleting the editor's temporary copy failed"), kTag,
                         {std::current_exception(), {}, {}, {}});
    }
}

} // namespace

// In edit mode the stored link starts loading at once. In add mode only the defaults are set here;
// the prefill's texts wait for shownOnScreen(), when the page is there to receive them and the
// notices.
LinkEditorViewModel::LinkEditorViewModel(LinkEditorDeps deps, std::optional<QString> linkId,
                                         std::optional<PendingAddLinkPrefill> prefill, Prompter& prompter,
                                         PlatformActions& platform, QObject* parent)
    : ViewModel(prompter, platform, parent), m_deps(std::move(deps)),
      m_files(std::make_shared<LocalFileService>(m_deps.documentsDir)), m_linkId(std::move(linkId)),
      m_load(new AsyncValue(this)) {
    // The tag model's callback captures this plain pointer instead of the editor. Without a clock
    // both uses fall back to the system time.
    Clock* clock = m_deps.clock;
    // Taken once and kept, so the title hint stays the same for as long as the form is open.
    m_createdAt = (clock ? clock->now() : QDateTime::currentDateTime()).toLocalTime();
    m_tagInput = new TagInputModel([clock] { return clock ? clock->now() : QDateTime::currentDateTimeUtc(); }, this);
    connect(m_tagInput, &TagInputModel::edited, this, &LinkEditorViewModel::markDirty);
    // A tag half typed is typed text: leaving asks before it goes.
    connect(m_tagInput, &TagInputModel::typed, this, &LinkEditorViewModel::markDirty);
    connect(m_load, &AsyncValue::retryRequested, this, &LinkEditorViewModel::retryLoad);
    // The page title, the choices and a shown field error are worded in the interface language.
    followLanguage(this, [this] {
        // Field errors are stored as finished text, so a shown one has to be worded again. Texts
        // that their getters build on each read, such as pageTitle(), need only the formChanged()
        // at the end.
        if (!m_urlError.isEmpty())
            m_urlError = urlTooLong() ? texts().editorUrlTooLong() : texts().editorUrlInvalid();
        if (!m_descriptionError.isEmpty())
            m_descriptionError = texts().editorContentTooLong();
        // A failed load also keeps its message as text. Taking a new ticket and failing it at once
        // replaces the message without reading the link again.
        if (m_load->state() == AsyncValue::State::Failed)
            m_load->fail(m_load->begin(), texts().editorLoadError());
        Q_EMIT formChanged();
    });
    m_cameraAvailable = m_deps.cameraInputs && !m_deps.cameraInputs().isEmpty();
    if (m_deps.openLink)
        m_openBinding = std::make_unique<OpenLinkOriginalUrlBinding>(*m_deps.openLink);
    // The mode depends only on whether a link id was given.
    if (editMode()) {
        retryLoad();
    } else {
        // An editor opened without a prefill behaves as one opened with an empty share.
        m_prefill = prefill.value_or(PendingAddLinkPrefill{});
        m_tagInput->setInitialTags({});
        // Must come before refreshCatalogues(), which picks the tag catalogue by the workspace and
        // team flag set here.
        applyAddDefaults();
        refreshCatalogues();
    }
}

// What is undone depends on how far the editor got: camera photos in both modes, the share's copy
// and session in add mode only, the registration only if the page was ever shown.
LinkEditorViewModel::~LinkEditorViewModel() {
    removeCameraFiles();
    if (!editMode()) {
        // Only a copy that came with the prefill is deleted, and only while nothing was saved. The
        // deletion gets its own file service and a copy of the path, since the members are gone
        // before it may finish.
        if (m_temporaryCopy && !m_saved && m_attachmentPath)
            (void)deleteDetached(LocalFileService(m_deps.documentsDir), *m_attachmentPath);
        // Once the row is written its attachment belongs to the link: leaving never discards it.
        releaseSession(!m_saved && !m_savedLinkId);
    }
    // m_registered pairs this with registerEditor(): an editor destroyed before it was shown never
    // registered and must not unregister.
    if (m_registered && m_deps.session)
        m_deps.session->unregisterEditor();
}

// ---------------------------------------------------------------------------------------------------------
// What the page shows

QString LinkEditorViewModel::pageTitle() const {
    if (editMode())
        return m_fileMode ? texts().editorTitleEditFile() : texts().editorTitleEdit();
    return m_fileMode ? texts().editorTitleAddFile() : texts().editorTitleAdd();
}

QString LinkEditorViewModel::titleHint() const {
    return defaultCaptureTitle(m_createdAt, m_fileMode);
}

// The first source that has an answer wins: picked file, applied prefill, waiting prefill, loaded
// link, then "manual". The privacy default and the private switch depend on this result, so the
// order matters to them too.
QString LinkEditorViewModel::effectiveSourceType() const {
    // A file picked by hand is a file capture, whatever the editor was opened with.
    if (m_fileMode && m_pickedPath && m_pickedSourceType)
        return *m_pickedSourceType;
    if (m_prefillSourceType && !m_prefillSourceType->isEmpty())
        return *m_prefillSourceType;
    // Needed while the constructor runs: applyAddDefaults() asks for the source type before
    // applyPrefill() has set m_prefillSourceType.
    if (m_prefill && !m_prefill->sourceType.isEmpty())
        return m_prefill->sourceType;
    if (m_link && !m_link->sourceType().isEmpty())
        return m_link->sourceType();
    return QStringLiteral("manual");
}

bool LinkEditorViewModel::showPrivateSwitch() const {
    if (editMode())
        return true;
    // In add mode the switch is hidden in just one case, a team destination with something other
    // than a file capture. A file for a team keeps it, and so does everything for the personal
    // workspace.
    return !(m_team && !AppConstants::isFileCapture(effectiveSourceType()));
}

// Needs a loaded link that is not private and whose processing has either not been done ("none")
// or ended in "failed". Other states hide the extras.
bool LinkEditorViewModel::showAiExtras() const {
    if (!editMode() || !m_link || m_link->isPrivate())
        return false;
    const QString& state = m_link->aiProcessingState();
    return state == u"none" || state == u"failed";
}

// The personal workspace goes by several names: no id, an empty id, the user's id, or the id of
// its own row. Comparing with the user id alone would take the last one for a team.
bool LinkEditorViewModel::isPersonalId(const std::optional<QString>& workspaceId) const {
    if (!workspaceId || workspaceId->isEmpty() || *workspaceId == userId())
        return true;
    const std::optional<WorkspaceEntity> personal =
        m_deps.personalWorkspace ? m_deps.personalWorkspace() : std::nullopt;
    return personal && personal->id() == *workspaceId;
}

// Without a signed-in user, or with an empty id, the guest id takes its place, so callers need no
// separate guest case.
QString LinkEditorViewModel::userId() const {
    const std::optional<QString> id = m_deps.signedInUserId ? m_deps.signedInUserId() : std::nullopt;
    return id && !id->isEmpty() ? *id : kGuestUserId;
}

// Each dependency may be unset, so each is wrapped to give an empty answer instead of calling an
// empty function. An empty result becomes nullopt, which leaves callers one "nothing resolved"
// case to test.
std::optional<QString> LinkEditorViewModel::resolvedCaptureWorkspace() const {
    const QString id = resolveCaptureWorkspaceIdWith(
        [this] { return m_deps.activeWorkspace ? m_deps.activeWorkspace() : std::nullopt; },
        [this] { return m_deps.defaultSaveWorkspaceId ? m_deps.defaultSaveWorkspaceId() : std::nullopt; },
        [this] { return m_deps.workspaces ? m_deps.workspaces() : QList<WorkspaceEntity>(); },
        [this] { return m_deps.signedInUserId ? m_deps.signedInUserId() : std::nullopt; });
    return nonEmpty(id);
}

// A stored choice wins over the resolved workspace. As applyAddDefaults() stores what it resolved,
// a later change of the active workspace does not move an open form to another destination.
std::optional<QString> LinkEditorViewModel::shownWorkspaceId() const {
    return m_chosenWorkspace ? m_chosenWorkspace : resolvedCaptureWorkspace();
}

std::optional<QString> LinkEditorViewModel::categoryWorkspaceId() const {
    // An existing link keeps to its own workspace, and one stored without a workspace goes by its
    // owner's id. Until the link is loaded there is no answer.
    if (editMode())
        return m_link ? std::optional<QString>(m_link->workspaceId().value_or(m_link->userId())) : std::nullopt;
    return shownWorkspaceId();
}

bool LinkEditorViewModel::tagsPersonal() const {
    // Both ways of storing a personal link count, no workspace id or the owner's id. A link not
    // loaded yet counts as not personal.
    if (editMode())
        return m_link && (!m_link->workspaceId() || *m_link->workspaceId() == m_link->userId());
    return !m_team;
}

// With user "u1" and a personal row "p1", a personal "u1" becomes "p1". A team id, a missing id,
// or "u1" before the row is known comes back unchanged.
std::optional<QString>
LinkEditorViewModel::personalTagWorkspace(bool personal, const std::optional<QString>& workspaceId) const {
    // A personal link is saved under the user's id, which stands in for the personal workspace; its tags
    // live under the workspace's own id once a sync has learnt it (as home reads them). Offering and
    // looking up names under the stand-in alone would miss every synced tag and make a second one.
    if (!personal || workspaceId != userId())
        return workspaceId;
    const std::optional<WorkspaceEntity> row =
        m_deps.personalWorkspace ? m_deps.personalWorkspace() : std::nullopt;
    return row && !row->id().isEmpty() ? std::optional<QString>(row->id()) : workspaceId;
}

QList<WorkspaceEntity> LinkEditorViewModel::destinations() const {
    return workspaceDestinationOptions(m_deps.personalWorkspace ? m_deps.personalWorkspace() : std::nullopt,
                                       m_deps.workspaces ? m_deps.workspaces() : QList<WorkspaceEntity>(),
                                       userId());
}

bool LinkEditorViewModel::showWorkspaceField() const {
    // A list that could not be read shows nothing: the link goes to the resolved capture workspace.
    if (editMode() || (m_deps.guestMode && m_deps.guestMode()) || (m_deps.workspacesFailed && m_deps.workspacesFailed()))
        return false;
    // While the list is loading the field already shows, although there are no destinations yet;
    // once loaded it stays only if there is something to choose.
    return workspacesLoading() || !destinations().isEmpty();
}

QVariantList LinkEditorViewModel::workspaceChoices() const {
    // The choices, index, label and team flag are each built from the same inputs, so the index
    // fits the list. A change to the arguments here has to be made in all four.
    return WorkspaceSelectorModel::build(destinations(), shownWorkspaceId(), std::nullopt, {}, std::nullopt)
        .choiceList();
}

int LinkEditorViewModel::workspaceIndex() const {
    return WorkspaceSelectorModel::build(destinations(), shownWorkspaceId(), std::nullopt, {}, std::nullopt).selected;
}

QString LinkEditorViewModel::workspaceLabel() const {
    return WorkspaceSelectorModel::build(destinations(), shownWorkspaceId(), std::nullopt, {}, std::nullopt)
        .closedLabel;
}

bool LinkEditorViewModel::workspaceIsTeam() const {
    return WorkspaceSelectorModel::build(destinations(), shownWorkspaceId(), std::nullopt, {}, std::nullopt)
        .closedIsTeam;
}

bool LinkEditorViewModel::showMoveCopy() const {
    if (!editMode() || !m_link || (m_deps.guestMode && m_deps.guestMode()))
        return false;
    // Uses the same fallback as categoryWorkspaceId(). If the link's own id is "u1", destinations
    // "u1" and "t1" offer the sheet, while "u1" alone does not.
    const QString own = m_link->workspaceId().value_or(m_link->userId());
    const QList<WorkspaceEntity> all = destinations();
    return std::any_of(all.begin(), all.end(), [&](const WorkspaceEntity& w) { return w.id() != own; });
}

// A missing connectivity callback counts as offline, and canMove() builds on this answer.
bool LinkEditorViewModel::canCopy() const {
    return m_deps.online && m_deps.online();
}

bool LinkEditorViewModel::canMove() const {
    if (!canCopy() || !m_link)
        return false;
    const QString own = m_link->workspaceId().value_or(m_link->userId());
    const std::optional<WorkspaceEntity> personal =
        m_deps.personalWorkspace ? m_deps.personalWorkspace() : std::nullopt;
    const bool team = linkSourceIsTeamWorkspace(own, personal ? std::optional<QString>(personal->id()) : std::nullopt,
                                                userId());
    // The role is looked up only for a team source; a personal link passes no role, and the team
    // flag tells the rule which case it has.
    const std::optional<QString> role = team && m_deps.teamRole ? m_deps.teamRole(own) : std::nullopt;
    return canMoveLinkOutOfWorkspace(role, team);
}

QString LinkEditorViewModel::moveCopyHint() const {
    // The hint follows the connection only. When a move is refused because of the role, the text
    // stays empty.
    return canCopy() ? QString() : texts().moveRequiresOnline();
}

QVariantList LinkEditorViewModel::categoryChoices() const {
    // "None" always takes position 0, so each category sits one place later than in its own list.
    // categoryIndex() relies on that shift.
    QVariantList items{QVariantMap{{QStringLiteral("id"), QString()},
                                   {QStringLiteral("name"), texts().categorySelectorNone()},
                                   {QStringLiteral("color"), QString()}}};
    if (!m_deps.categories)
        return items;
    for (const CategoryEntity& category : m_deps.categories(categoryWorkspaceId()))
        items.append(QVariantMap{{QStringLiteral("id"), category.id()},
                                 {QStringLiteral("name"), category.name()},
                                 {QStringLiteral("color"), colorText(category.color())}});
    return items;
}

// The list is read again for the same workspace as in categoryChoices(), so the positions agree.
// With categories a, b, c and b chosen, the match at 1 gives index 2, since "None" is 0.
int LinkEditorViewModel::categoryIndex() const {
    if (!m_categoryId || !m_deps.categories)
        return 0;
    const QList<CategoryEntity> list = m_deps.categories(categoryWorkspaceId());
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id() == *m_categoryId)
            return int(i) + 1;
    }
    // A category that is no longer listed shows "None"; saving untouched keeps the stored one.
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Opening

void LinkEditorViewModel::shownOnScreen() {
    // The page may report being shown more than once; the flags keep registering, claiming and
    // filling to one time each.
    if (m_deps.session && !m_registered) {
        m_registered = true;
        m_deps.session->registerEditor();
    }
    if (editMode())
        return;
    // The share is claimed before its contents go into the form. The constructor gives m_prefill a
    // value in add mode, so it can be dereferenced here.
    if (!m_claimed && m_deps.session) {
        m_claimed = true;
        m_deps.session->claimOpen(*m_prefill);
    }
    applyPrefill();
}

void LinkEditorViewModel::applyPrefill() {
    // A second run would overwrite what the user has typed since the first.
    if (m_prefillApplied || !m_prefill)
        return;
    m_prefillApplied = true;
    const PendingAddLinkPrefill& prefill = *m_prefill;
    AppLogger::log(QStringLiteral("editor.applyPrefill key=") + prefill.identityKey() + QStringLiteral(" url=") +
                       orText(prefill.url, QStringLiteral("(empty)")),
                   kIntakeTag);
    // Nothing shared is cut without a word, and a cut address is never stored as the shared one: an
    // address over the limit goes into the content, whole, and the user is told.
    const QString sharedUrl = prefill.url.value_or(QString());
    QString sharedText = prefill.text.value_or(QString());
    QList<std::function<QString()>> notices;
    // Exactly 2048 characters still fit the address field; from 2049 on the address moves to the
    // front of the content, with a blank line before any shared text.
    if (sharedUrl.size() > kMaxUrl) {
        m_url.clear();
        sharedText = sharedText.isEmpty() ? sharedUrl : sharedUrl + QStringLiteral("\n\n") + sharedText;
        notices.append([] { return texts().editorSharedUrlTooLong(); });
    } else {
        m_url = sharedUrl;
    }
    // Measured after an overlong address has been joined on, so the limit holds for the whole
    // content and the cut takes its end.
    if (sharedText.size() > kMaxDescription) {
        qsizetype end = kMaxDescription;
        // Characters outside the basic plane take two units in a QString. If the last unit kept,
        // at index 49999, is the first half of such a pair, the cut moves back to 49999 units and
        // no broken half remains.
        if (sharedText.at(end - 1).isHighSurrogate())
            --end;
        sharedText = sharedText.left(end);
        notices.append([] { return texts().editorSharedTextCut(); });
    }
    m_description = sharedText;
    setTitleText(prefill.title.value_or(QString()).left(kMaxTitle));
    // Shown only once the texts are in place. Both notices can appear for one share, when the
    // address was too long and the joined content was too.
    for (const std::function<QString()>& notice : std::as_const(notices))
        prompter().showSnackBar(wordedNotice(notice, true));
    if (prefill.attachmentPath && !prefill.attachmentPath->isEmpty()) {
        m_attachmentPath = prefill.attachmentPath;
        m_originalName = prefill.attachmentName;
        m_fileName = attachmentDisplayName(m_originalName, *prefill.attachmentPath, prefill.title.value_or(QString()));
        m_extensionLabel = editorExtensionLabel(*prefill.attachmentPath);
        // The size is read in the background and the path is captured by value, so the form opens
        // without waiting; loadExistingFileSize() announces the result.
        runAction(kTag, [this, path = *prefill.attachmentPath] { return loadExistingFileSize(path); }, {});
    }
    m_prefillSourceType = prefill.sourceType;
    // The prefill decides the mode by its attachment alone: a share with a file opens as a file,
    // anything else as a link.
    m_fileMode = m_attachmentPath.has_value();
    publishUrl();
    // Marks the attachment as a copy made for this share, which the destructor deletes if the
    // editor closes unsaved.
    m_temporaryCopy = prefill.hasAttachment;
    // Both signals are needed: the title, address and description announce themselves through this
    // one, the other properties through formChanged().
    Q_EMIT fieldsFilled();
    Q_EMIT formChanged();
    runAction(kTag, [this] { return fillTitleFromPageIfEmpty(); }, {});
}

void LinkEditorViewModel::applyAddDefaults() {
    const std::optional<QString> resolved = resolvedCaptureWorkspace();
    // An existing choice is left alone. When nothing can be resolved yet, the workspace stays
    // unset and refreshState() tries again later.
    if (!m_chosenWorkspace && resolved) {
        // Only a team is a team: the personal workspace's own row id differs from the user id too.
        const std::optional<WorkspaceEntity> personal =
            m_deps.personalWorkspace ? m_deps.personalWorkspace() : std::nullopt;
        m_chosenWorkspace = resolved;
        // With user "u1" and personal row "p1", resolving to "u1" or "p1" gives false and "t1"
        // gives true.
        m_team = *resolved != userId() && !(personal && personal->id() == *resolved);
    }
    // The privacy default depends on the source type, so it is asked for with the type in force
    // now, whether or not a workspace was resolved.
    if (m_deps.initialIsPrivateFor)
        m_privacy.applyNewEntryDefault(m_deps.initialIsPrivateFor(effectiveSourceType()));
}

// Serves the first load as well as the retry button, so both take the same path.
void LinkEditorViewModel::retryLoad() {
    runAction(kTag, [this] { return loadNow(); }, {});
}

QCoro::Task<void> LinkEditorViewModel::loadNow() {
    // The ticket is handed back with this run's outcome, which ties a fail or finish to the start
    // it belongs to.
    const quint64 ticket = m_load->begin();
    std::optional<LinkEntity> link;
    try {
        link = co_await shown(m_deps.links->getLinkById(*m_linkId, userId()));
    } catch (const ViewGone&) {
        // Must stay ahead of the general handler: when the editor is gone, that handler would
        // touch m_load, which went with it.
        throw;
    } catch (...) {
        m_load->fail(ticket, texts().editorLoadError());
        co_return;
    }
    // A link that does not exist is a finished load with an empty id, not a failure, and leaves
    // the form untouched.
    if (!link) {
        m_load->finish(ticket, {}, true);
        co_return;
    }
    // Set before the form and catalogues are filled, because categoryWorkspaceId() and
    // tagsPersonal() read the workspace from m_link.
    m_link = link;
    // Only the first successful load fills the fields; a later one renews m_link and the
    // catalogues but keeps the user's edits.
    if (!m_filled)
        initFromExisting(*link);
    refreshCatalogues();
    m_load->finish(ticket, link->id());
    Q_EMIT formChanged();
}

// Each editable value is set together with its m_initial counterpart, the baseline for telling
// what the user changed. A field added here without one could not be compared.
void LinkEditorViewModel::initFromExisting(const LinkEntity& link) {
    m_filled = true;
    m_fileMode = AppConstants::isFileCapture(link.sourceType());
    m_categoryId = link.categoryId();
    m_initialCategory = link.categoryId();
    m_tagInput->setInitialTags(link.tags());
    QStringList ids;
    for (const TagEntity& tag : link.tags())
        ids.append(tag.id());
    m_initialTagKey = editorTagKey(ids);
    m_privacy.setInitial(link.isPrivate());
    m_initialPrivate = link.isPrivate();
    m_contentLanguage = link.contentLanguage();
    m_initialLanguage = link.contentLanguage();
    m_sentLanguage = link.contentLanguage();
    // Raises titleLimit() before the title goes in: a stored title of 260 characters gives
    // max(200, 260) = 260, a short one leaves the limit at 200.
    m_storedTitleLength = link.title().size();
    setTitleText(link.title());
    // Relies on the title and file mode set above, since the baseline is the resolved title and
    // not the raw stored one.
    m_initialTitle = editorResolvedTitle(m_title, m_createdAt, m_fileMode);
    m_url = link.url().value_or(QString());
    // The baseline keeps a missing address apart from an empty one, while the field shows both as
    // empty.
    m_initialUrl = link.url();
    publishUrl();
    m_description = link.description().value_or(QString());
    m_initialDescription = m_description;
    // Unlike a share's copy, this file belongs to the stored link, so m_temporaryCopy stays false
    // and closing the editor does not delete it.
    if (link.localMediaPath() && !link.localMediaPath()->isEmpty()) {
        m_attachmentPath = link.localMediaPath();
        m_originalName = link.originalFileName();
        m_fileName = attachmentDisplayName(m_originalName, *link.localMediaPath(), link.title());
        m_extensionLabel = editorExtensionLabel(*link.localMediaPath());
        runAction(kTag, [this, path = *link.localMediaPath()] { return loadExistingFileSize(path); }, {});
    }
    Q_EMIT fieldsFilled();
}

void LinkEditorViewModel::refreshCatalogues() {
    const bool personal = tagsPersonal();
    const std::optional<QString> workspaceId = personalTagWorkspace(personal, categoryWorkspaceId());
    // The catalogue is given this method as its callback, so a change in it leads back here and
    // the workspace is worked out anew.
    if (m_deps.tagCatalogue)
        m_tagInput->setCatalogue(m_deps.tagCatalogue(personal, workspaceId, this, [this] { refreshCatalogues(); }));
    // The tag model gets the same translated id as the catalogue; with two different ids, names
    // would be offered from one workspace and looked up in another.
    m_tagInput->setWorkspaceId(workspaceId);
}

void LinkEditorViewModel::refreshState() {
    m_cameraAvailable = m_deps.cameraInputs && !m_deps.cameraInputs().isEmpty();
    // Workspaces may arrive after the editor opened. The defaults are tried again only while none
    // is set, and before the catalogues, which depend on them.
    if (!editMode() && !m_chosenWorkspace)
        applyAddDefaults();
    refreshCatalogues();
    Q_EMIT formChanged();
}

QCoro::Task<void> LinkEditorViewModel::loadExistingFileSize(QString storedPath) {
    // The local copy of the shared pointer keeps the file service alive during the wait even if
    // the editor is destroyed meanwhile.
    const auto files = m_files;
    const qint64 size = co_await shown(files->getDocumentSize(storedPath));
    // A size of zero or less leaves the size text as it was, so an unreadable file does not show a
    // made-up size.
    if (size > 0) {
        m_sizeText = editorFormatFileSize(size);
        Q_EMIT formChanged();
    }
}

} // namespace qm
