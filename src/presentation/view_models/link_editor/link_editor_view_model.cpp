#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include "core/constants/app_constants.h"
#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/utils/attachment_name.h"
#include "core/utils/clock.h"
#include "core/utils/app_logger.h"
#include "core/utils/content_hash_generator.h"
#include "core/utils/web_url_policy.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/usecases/tag_category_resolution.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/base/async_value.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/category_color.h"
#include "presentation/helpers/open_link_original_url_binding.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/capture_workspace.h"
#include "presentation/state/link_move_copy_controller.h"
#include "presentation/state/workspace_scope.h"
#include "presentation/view_models/link_editor/link_editor_default_title.h"
#include "presentation/view_models/link_editor/link_editor_save.h"
#include "presentation/view_models/link_editor/tag_input_model.h"
#include "presentation/widgets/workspace_selector_model.h"
#include "presentation/helpers/user_error_text.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>

namespace qm {

namespace {

const QString kIntakeTag = QStringLiteral("ShareIntake");
const QString kTag = QStringLiteral("LinkEditor");

const AppLocalizations& texts() {
    return L10n::instance().current();
}

// "#AARRGGBB" of a category's colour, empty when it does not read (the page draws the outline colour).
QString colorText(const std::optional<QString>& stored) {
    const std::optional<QColor> color = stored ? parseCategoryColor(*stored) : std::nullopt;
    return color ? color->name(QColor::HexArgb) : QString();
}

std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString orText(const std::optional<QString>& value, const QString& fallback) {
    return value && !value->isEmpty() ? *value : fallback;
}

// Resets the saving flag when a save ends in any way, unless the view model went away meanwhile.
struct SavingReset {
    QPointer<LinkEditorViewModel> vm;
    std::function<void()> reset;
    ~SavingReset() {
        if (vm && reset)
            reset();
    }
};

// The row is written but a step after it failed: the user learns that the link is saved and what did not
// happen; the save ends there.
void reportPartialSave(Prompter& prompter, const std::exception_ptr& error, const QString& logMessage,
                       const std::function<QString(const QString&)>& notice) {
    const QString reason = userErrorText(error);
    AppLogger::error(logMessage, kTag, {error, {}, {}, {}});
    prompter.showSnackBar({notice(reason), true, {}, {}});
}

QCoro::Task<void> deleteDetached(LocalFileService files, QString storedPath) {
    try {
        co_await files.deleteFile(storedPath);
    } catch (...) {
        AppLogger::error(QStringLiteral("Deleting the editor's temporary copy failed"), kTag,
                         {std::current_exception(), {}, {}, {}});
    }
}

} // namespace

LinkEditorViewModel::LinkEditorViewModel(LinkEditorDeps deps, std::optional<QString> linkId,
                                         std::optional<PendingAddLinkPrefill> prefill, Prompter& prompter,
                                         PlatformActions& platform, QObject* parent)
    : ViewModel(prompter, platform, parent), m_deps(std::move(deps)),
      m_files(std::make_shared<LocalFileService>(m_deps.documentsDir)), m_linkId(std::move(linkId)),
      m_load(new AsyncValue(this)) {
    Clock* clock = m_deps.clock;
    m_createdAt = (clock ? clock->now() : QDateTime::currentDateTime()).toLocalTime();
    m_tagInput = new TagInputModel([clock] { return clock ? clock->now() : QDateTime::currentDateTimeUtc(); }, this);
    connect(m_tagInput, &TagInputModel::edited, this, &LinkEditorViewModel::markDirty);
    connect(m_load, &AsyncValue::retryRequested, this, &LinkEditorViewModel::retryLoad);
    m_cameraAvailable = m_deps.cameraInputs && !m_deps.cameraInputs().isEmpty();
    if (m_deps.openLink)
        m_openBinding = std::make_unique<OpenLinkOriginalUrlBinding>(*m_deps.openLink);
    if (editMode()) {
        retryLoad();
    } else {
        // An editor opened without a prefill behaves as one opened with an empty share.
        m_prefill = prefill.value_or(PendingAddLinkPrefill{});
        m_tagInput->setInitialTags({});
        applyAddDefaults();
        refreshCatalogues();
    }
}

LinkEditorViewModel::~LinkEditorViewModel() {
    removeCameraFiles();
    if (!editMode()) {
        if (m_temporaryCopy && !m_saved && m_attachmentPath)
            (void)deleteDetached(LocalFileService(m_deps.documentsDir), *m_attachmentPath);
        // Once the row is written its attachment belongs to the link: leaving never discards it.
        releaseSession(!m_saved && !m_savedLinkId);
    }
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

QString LinkEditorViewModel::effectiveSourceType() const {
    // A file picked by hand is a file capture, whatever the editor was opened with.
    if (m_fileMode && m_pickedPath && m_pickedSourceType)
        return *m_pickedSourceType;
    if (m_prefillSourceType && !m_prefillSourceType->isEmpty())
        return *m_prefillSourceType;
    if (m_prefill && !m_prefill->sourceType.isEmpty())
        return m_prefill->sourceType;
    if (m_link && !m_link->sourceType().isEmpty())
        return m_link->sourceType();
    return QStringLiteral("manual");
}

bool LinkEditorViewModel::showPrivateSwitch() const {
    if (editMode())
        return true;
    return !(m_team && !AppConstants::isFileCapture(effectiveSourceType()));
}

bool LinkEditorViewModel::showAiExtras() const {
    if (!editMode() || !m_link || m_link->isPrivate())
        return false;
    const QString& state = m_link->aiProcessingState();
    return state == u"none" || state == u"failed";
}

bool LinkEditorViewModel::isPersonalId(const std::optional<QString>& workspaceId) const {
    if (!workspaceId || workspaceId->isEmpty() || *workspaceId == userId())
        return true;
    const std::optional<WorkspaceEntity> personal =
        m_deps.personalWorkspace ? m_deps.personalWorkspace() : std::nullopt;
    return personal && personal->id() == *workspaceId;
}

QString LinkEditorViewModel::userId() const {
    const std::optional<QString> id = m_deps.signedInUserId ? m_deps.signedInUserId() : std::nullopt;
    return id && !id->isEmpty() ? *id : kGuestUserId;
}

std::optional<QString> LinkEditorViewModel::resolvedCaptureWorkspace() const {
    const QString id = resolveCaptureWorkspaceIdWith(
        [this] { return m_deps.activeWorkspace ? m_deps.activeWorkspace() : std::nullopt; },
        [this] { return m_deps.defaultSaveWorkspaceId ? m_deps.defaultSaveWorkspaceId() : std::nullopt; },
        [this] { return m_deps.workspaces ? m_deps.workspaces() : QList<WorkspaceEntity>(); },
        [this] { return m_deps.signedInUserId ? m_deps.signedInUserId() : std::nullopt; });
    return nonEmpty(id);
}

std::optional<QString> LinkEditorViewModel::shownWorkspaceId() const {
    return m_chosenWorkspace ? m_chosenWorkspace : resolvedCaptureWorkspace();
}

std::optional<QString> LinkEditorViewModel::categoryWorkspaceId() const {
    if (editMode())
        return m_link ? std::optional<QString>(m_link->workspaceId().value_or(m_link->userId())) : std::nullopt;
    return shownWorkspaceId();
}

bool LinkEditorViewModel::tagsPersonal() const {
    if (editMode())
        return m_link && (!m_link->workspaceId() || *m_link->workspaceId() == m_link->userId());
    return !m_team;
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
    return workspacesLoading() || !destinations().isEmpty();
}

QVariantList LinkEditorViewModel::workspaceChoices() const {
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
    const QString own = m_link->workspaceId().value_or(m_link->userId());
    const QList<WorkspaceEntity> all = destinations();
    return std::any_of(all.begin(), all.end(), [&](const WorkspaceEntity& w) { return w.id() != own; });
}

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
    const std::optional<QString> role = team && m_deps.teamRole ? m_deps.teamRole(own) : std::nullopt;
    return canMoveLinkOutOfWorkspace(role, team);
}

QString LinkEditorViewModel::moveCopyHint() const {
    return canCopy() ? QString() : texts().moveRequiresOnline();
}

QVariantList LinkEditorViewModel::categoryChoices() const {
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
    if (m_deps.session && !m_registered) {
        m_registered = true;
        m_deps.session->registerEditor();
    }
    if (editMode())
        return;
    if (!m_claimed && m_deps.session) {
        m_claimed = true;
        m_deps.session->claimOpen(*m_prefill);
    }
    applyPrefill();
}

void LinkEditorViewModel::applyPrefill() {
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
    QStringList notices;
    if (sharedUrl.size() > kMaxUrl) {
        m_url.clear();
        sharedText = sharedText.isEmpty() ? sharedUrl : sharedUrl + QStringLiteral("\n\n") + sharedText;
        notices.append(texts().editorSharedUrlTooLong());
    } else {
        m_url = sharedUrl;
    }
    if (sharedText.size() > kMaxDescription) {
        qsizetype end = kMaxDescription;
        if (sharedText.at(end - 1).isHighSurrogate())
            --end;
        sharedText = sharedText.left(end);
        notices.append(texts().editorSharedTextCut());
    }
    m_description = sharedText;
    setTitleText(prefill.title.value_or(QString()).left(kMaxTitle));
    for (const QString& notice : std::as_const(notices))
        prompter().showSnackBar({notice, true, {}, {}});
    if (prefill.attachmentPath && !prefill.attachmentPath->isEmpty()) {
        m_attachmentPath = prefill.attachmentPath;
        m_originalName = prefill.attachmentName;
        m_fileName = attachmentDisplayName(m_originalName, *prefill.attachmentPath, prefill.title.value_or(QString()));
        m_extensionLabel = editorExtensionLabel(*prefill.attachmentPath);
        runAction(kTag, [this, path = *prefill.attachmentPath] { return loadExistingFileSize(path); }, {});
    }
    m_prefillSourceType = prefill.sourceType;
    m_fileMode = m_attachmentPath.has_value();
    publishUrl();
    m_temporaryCopy = prefill.hasAttachment;
    Q_EMIT fieldsFilled();
    Q_EMIT formChanged();
    runAction(kTag, [this] { return fillTitleFromPageIfEmpty(); }, {});
}

void LinkEditorViewModel::applyAddDefaults() {
    const std::optional<QString> resolved = resolvedCaptureWorkspace();
    if (!m_chosenWorkspace && resolved) {
        // Only a team is a team: the personal workspace's own row id differs from the user id too.
        const std::optional<WorkspaceEntity> personal =
            m_deps.personalWorkspace ? m_deps.personalWorkspace() : std::nullopt;
        m_chosenWorkspace = resolved;
        m_team = *resolved != userId() && !(personal && personal->id() == *resolved);
    }
    if (m_deps.initialIsPrivateFor)
        m_privacy.applyNewEntryDefault(m_deps.initialIsPrivateFor(effectiveSourceType()));
}

void LinkEditorViewModel::retryLoad() {
    runAction(kTag, [this] { return loadNow(); }, {});
}

QCoro::Task<void> LinkEditorViewModel::loadNow() {
    const quint64 ticket = m_load->begin();
    std::optional<LinkEntity> link;
    try {
        link = co_await shown(m_deps.links->getLinkById(*m_linkId, userId()));
    } catch (const ViewGone&) {
        throw;
    } catch (...) {
        m_load->fail(ticket, texts().editorLoadError());
        co_return;
    }
    if (!link) {
        m_load->finish(ticket, {}, true);
        co_return;
    }
    m_link = link;
    if (!m_filled)
        initFromExisting(*link);
    refreshCatalogues();
    m_load->finish(ticket, link->id());
    Q_EMIT formChanged();
}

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
    m_contentLanguage = link.contentLanguage();
    m_initialLanguage = link.contentLanguage();
    setTitleText(link.title().left(kMaxTitle));
    m_initialTitle = editorResolvedTitle(m_title, m_createdAt, m_fileMode);
    m_url = link.url().value_or(QString());
    m_initialUrl = link.url();
    publishUrl();
    m_description = link.description().value_or(QString());
    m_initialDescription = m_description;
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
    if (m_deps.tagCatalogue)
        m_tagInput->setCatalogue(m_deps.tagCatalogue(tagsPersonal(), categoryWorkspaceId(), this,
                                                     [this] { refreshCatalogues(); }));
    m_tagInput->setWorkspaceId(categoryWorkspaceId());
}

void LinkEditorViewModel::refreshState() {
    m_cameraAvailable = m_deps.cameraInputs && !m_deps.cameraInputs().isEmpty();
    if (!editMode() && !m_chosenWorkspace)
        applyAddDefaults();
    refreshCatalogues();
    Q_EMIT formChanged();
}

QCoro::Task<void> LinkEditorViewModel::loadExistingFileSize(QString storedPath) {
    const auto files = m_files;
    const qint64 size = co_await shown(files->getDocumentSize(storedPath));
    if (size > 0) {
        m_sizeText = editorFormatFileSize(size);
        Q_EMIT formChanged();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Form reactions

void LinkEditorViewModel::markDirty() {
    if (m_deps.session)
        m_deps.session->setEditorDirty();
    if (!m_dirty) {
        m_dirty = true;
        Q_EMIT formChanged();
    }
}

void LinkEditorViewModel::publishUrl() {
    if (m_openBinding)
        m_openBinding->setUrl(m_fileMode ? std::nullopt : std::optional<QString>(m_url));
}

void LinkEditorViewModel::setTitleText(const QString& text) {
    m_title = text;
    Q_EMIT fieldsFilled();
}

void LinkEditorViewModel::editTitle(const QString& text) {
    if (text == m_title)
        return;
    m_title = text.left(kMaxTitle);
    m_titleSetByUser = true;
    markDirty();
}

void LinkEditorViewModel::editUrl(const QString& text) {
    if (text == m_url)
        return;
    m_url = text.left(kMaxUrl);
    publishUrl();
    if (!m_urlError.isEmpty()) {
        m_urlError.clear();
        Q_EMIT formChanged();
    }
    markDirty();
}

void LinkEditorViewModel::editDescription(const QString& text) {
    if (text == m_description)
        return;
    m_description = text.left(kMaxDescription);
    m_descriptionTyped = true;
    markDirty();
}

void LinkEditorViewModel::urlCompleted() {
    runAction(kTag, [this] { return fillTitleFromPageIfEmpty(); }, {});
}

bool LinkEditorViewModel::titleMatchesHost(const QString& title, const QString& url) {
    if (title.isEmpty())
        return true;
    const QString host = QUrl(url).host();
    return !host.isEmpty() && title.compare(host, Qt::CaseInsensitive) == 0;
}

QCoro::Task<void> LinkEditorViewModel::fillTitleFromPageIfEmpty() {
    const QString url = m_url.trimmed();
    if (!titleMatchesHost(m_title.trimmed(), url) || !isSafeWebUrl(url) || !m_deps.fetchTitle)
        co_return;
    const auto fetch = m_deps.fetchTitle;
    const std::optional<QString> fetched = co_await shown(fetch(url));
    if (!fetched || fetched->trimmed().isEmpty() || !titleMatchesHost(m_title.trimmed(), m_url.trimmed()))
        co_return;
    setTitleText(fetched->trimmed().left(kMaxTitle));
}

void LinkEditorViewModel::setFileMode(bool fileMode) {
    if (fileMode == m_fileMode)
        return;
    m_fileMode = fileMode;
    publishUrl();
    markDirty();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::pickFile() {
    runAction(kTag, [this] { return runPickFile(); },
              [](const QString& error) { return texts().editorSaveFailed(error); });
}

QCoro::Task<void> LinkEditorViewModel::runPickFile() {
    // The picker offers only the kinds the editor stores.
    const QStringList filters{QStringLiteral("Files (*.png *.jpg *.jpeg *.pdf *.txt *.md)")};
    const std::optional<QString> path =
        co_await shown(platform().pickOpenFile(texts().editorFileUploadTitle(), filters));
    if (!path || path->isEmpty())
        co_return;
    co_await fileChosen(*path, 0);
}

void LinkEditorViewModel::dropFile(const QUrl& fileUrl) {
    if (!fileUrl.isLocalFile()) {
        prompter().showSnackBar({texts().editorFileUnsupported(), true, {}, {}});
        return;
    }
    const QString path = fileUrl.toLocalFile();
    runAction(kTag, [this, path] { return fileChosen(path, 0); }, {});
}

namespace {

// The kinds of file the editor stores, by extension, with the capture kind each becomes.
std::optional<QString> captureKindOf(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"png" || extension == u"jpg" || extension == u"jpeg")
        return QStringLiteral("image");
    if (extension == u"pdf")
        return QStringLiteral("document_pdf");
    if (extension == u"txt")
        return QStringLiteral("document_text");
    if (extension == u"md")
        return QStringLiteral("document_markdown");
    return std::nullopt;
}

} // namespace

QString LinkEditorViewModel::refusalFor(const QString& path, qint64 size) {
    // A folder, a device or a pipe has no length to trust and nothing to copy.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !captureKindOf(path))
        return texts().editorFileUnsupported();
    if (size <= 0)
        return texts().editorFileEmpty();
    if (size > kMaxFileBytes)
        return texts().editorFileTooLarge();
    return {};
}

QCoro::Task<void> LinkEditorViewModel::fileChosen(QString path, qint64 reportedSize) {
    const auto files = m_files;
    qint64 size = reportedSize;
    if (size <= 0 && QFileInfo(path).isFile())
        size = co_await shown(files->getAbsoluteFileSize(path));
    const QString refusal = refusalFor(path, size);
    if (!refusal.isEmpty()) {
        prompter().showSnackBar({refusal, true, {}, {}});
        co_return;
    }
    m_pickedSourceType = captureKindOf(path);
    m_pickedPath = path;
    m_fileName = editorFileName(path);
    m_originalName = m_fileName;
    m_extensionLabel = editorExtensionLabel(path);
    m_sizeText = editorFormatFileSize(size);
    m_attachmentPath.reset();
    m_privacy.onFileAttached(m_deps.filesDefaultPrivate ? m_deps.filesDefaultPrivate() : true);
    markDirty();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::photoTaken(const QString& path) {
    runAction(kTag, [this, path] { return runPhoto(path); },
              [](const QString&) { return texts().editorCameraFailed(); });
}

void LinkEditorViewModel::cameraFailed() {
    prompter().showSnackBar({texts().editorCameraFailed(), true, {}, {}});
}

QCoro::Task<void> LinkEditorViewModel::runPhoto(QString path) {
    const auto optimize = m_deps.optimizePhoto;
    // Two statements rather than a conditional around the await: the compiler mishandles an await inside a
    // conditional expression and releases the string twice.
    QString optimised = path;
    if (optimize)
        optimised = co_await shown(optimize(path));
    const auto fromCamera = [](const QString& file) {
        return QFileInfo(file).absolutePath() == QDir(PhotoCamera::photoFolder()).absolutePath();
    };
    // The camera's own file is not needed once a smaller copy was made.
    if (optimised != path && fromCamera(path))
        QFile::remove(path);
    // A photo in the camera's folder is removed once the link holds its copy, or when the editor closes.
    if (fromCamera(optimised))
        m_cameraFiles.append(optimised);
    co_await fileChosen(optimised, 0);
}

void LinkEditorViewModel::removeAttachment() {
    runAction(kTag, [this] { return runRemoveAttachment(); }, {});
}

QCoro::Task<void> LinkEditorViewModel::runRemoveAttachment() {
    const auto files = m_files;
    if (!editMode() && m_attachmentPath && m_temporaryCopy)
        co_await shown(files->deleteFile(*m_attachmentPath));
    m_pickedPath.reset();
    m_fileName.clear();
    m_originalName.reset();
    m_sizeText.clear();
    m_extensionLabel.clear();
    m_attachmentPath.reset();
    m_temporaryCopy = false;
    m_privacy.onAttachmentRemoved();
    markDirty();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::setPrivate(bool value) {
    m_privacy.onSwitchChanged(value);
    markDirty();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::applyTeamPrivacy(bool team) {
    m_team = team;
    // A link in a team is never private; a file capture there may still be kept out of AI.
    if (team && !AppConstants::isFileCapture(effectiveSourceType()))
        m_privacy.setInitial(false);
}

void LinkEditorViewModel::chooseWorkspace(const QString& workspaceId) {
    const QList<WorkspaceEntity> all = destinations();
    const auto found = std::find_if(all.begin(), all.end(), [&](const WorkspaceEntity& w) { return w.id() == workspaceId; });
    if (found == all.end())
        return;
    m_chosenWorkspace = workspaceId;
    m_categoryId.reset();
    applyTeamPrivacy(found->isTeam());
    markDirty();
    refreshCatalogues();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::chooseCategory(int index) {
    const QVariantList choices = categoryChoices();
    if (index < 0 || index >= choices.size())
        return;
    const QString id = choices.at(index).toMap().value(QStringLiteral("id")).toString();
    m_categoryId = nonEmpty(id);
    markDirty();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::setContentLanguage(const QString& language) {
    if (m_saving || nonEmpty(language) == m_contentLanguage)
        return;
    m_contentLanguage = nonEmpty(language);
    markDirty();
    Q_EMIT formChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Leaving

void LinkEditorViewModel::releaseSession(bool cancelled) {
    if (editMode() || m_released || !m_deps.session)
        return;
    m_released = true;
    // A share that replaced this editor may hold the session by now: only this editor's prefill is released.
    const AddLinkSessionState& state = m_deps.session->state();
    if (state.activePrefill && m_prefill && state.activePrefill->identityKey() != m_prefill->identityKey())
        return;
    m_deps.session->release(cancelled);
}

void LinkEditorViewModel::removeCameraFiles() {
    for (const QString& file : std::as_const(m_cameraFiles)) {
        if (file != m_pickedPath)
            QFile::remove(file);
    }
    m_cameraFiles.removeIf([this](const QString& file) { return file != m_pickedPath; });
}

void LinkEditorViewModel::leave() {
    // A running save ends by itself (and closes the editor when it succeeds); leaving now would drop its
    // last steps.
    if (m_saving || m_leaving)
        return;
    if (!m_dirty) {
        cancel();
        return;
    }
    m_leaving = true;
    runAction(kTag, [this] { return runLeave(); }, {});
}

QCoro::Task<void> LinkEditorViewModel::runLeave() {
    ConfirmRequest request;
    request.title = texts().editorDiscardTitle();
    request.message = texts().editorDiscardMessage();
    request.confirmLabel = texts().editorDiscardConfirm();
    request.cancelLabel = texts().editorKeepEditing();
    request.destructive = true;
    bool discard = false;
    try {
        discard = co_await shown(prompter().confirm(request));
    } catch (const ViewGone&) {
        throw;
    } catch (...) {
        m_leaving = false;
        throw;
    }
    m_leaving = false;
    if (discard && !m_saving)
        cancel();
}

void LinkEditorViewModel::cancel() {
    if (m_saving)
        return;
    releaseSession(!m_savedLinkId);
    Q_EMIT closeRequested();
}

void LinkEditorViewModel::openMoveCopy(const QString& mode) {
    if (!m_link || m_moveCopyOpen || m_saving || (mode != u"move" && mode != u"copy") ||
        (mode == u"move" ? !canMove() : !canCopy()))
        return;
    m_moveCopyOpen = true;
    Q_EMIT moveCopyRequested(mode, m_link->workspaceId().value_or(m_link->userId()), m_link->isPrivate(),
                             m_link->id(), m_link->sourceType());
}

void LinkEditorViewModel::moveCopyFinished(const QString& linkId, bool succeeded) {
    // The sheet is shared: only the one this editor opened, for its own link, answers here.
    if (!m_moveCopyOpen || !m_link || linkId != m_link->id())
        return;
    m_moveCopyOpen = false;
    if (succeeded)
        Q_EMIT closeRequested();
}

// ---------------------------------------------------------------------------------------------------------
// Saving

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
    int answer = -1;
    if (m_duplicateAnswer) {
        answer = *m_duplicateAnswer;
    } else {
        const QPointer<LinkEditorViewModel> self(this);
        answer = co_await qCoro(this, &LinkEditorViewModel::duplicateAnswered);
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
    prompter().showSnackBar(
        {runs ? texts().detailReProcessSuccess() : texts().editorProcessingNotRunning(), !runs, {}, {}});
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
    // 1. Only the address validates.
    const QString trimmedUrl = m_url.trimmed();
    if (!m_fileMode && !trimmedUrl.isEmpty() && !isSafeWebUrl(trimmedUrl)) {
        m_urlError = texts().editorUrlInvalid();
        Q_EMIT formChanged();
        co_return;
    }
    // A new entry needs something of its own: an address, some text or a file.
    const bool hasFile = m_fileMode && (m_pickedPath || m_attachmentPath);
    if (!editMode() && !m_savedLinkId && !hasFile && (m_fileMode || trimmedUrl.isEmpty()) &&
        m_description.trimmed().isEmpty() && m_title.trimmed().isEmpty()) {
        prompter().showSnackBar({texts().editorNothingToSave(), true, {}, {}});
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
    const std::optional<QString> urlBefore = savedBefore ? m_savedUrl : m_initialUrl;
    const bool urlOrFileChanged = m_pickedPath.has_value() || url != urlBefore;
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
        // 11.
        workspace = savedBefore ? savedBefore->workspaceId() : m_chosenWorkspace;
        if (!workspace && m_deps.activeWorkspace) {
            if (const auto active = m_deps.activeWorkspace())
                workspace = nonEmpty(active->id());
        }
        if (!workspace)
            workspace = owner;
        id = m_savedLinkId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
        const std::optional<QString> format =
            description ? std::optional<QString>(QStringLiteral("plain")) : std::nullopt;
        if (savedBefore) {
            // Only what the form holds: what processing or sync wrote meanwhile stays.
            LinkEntity::CopyWith changes;
            changes.title = title;
            changes.url = valueGetter(url);
            changes.description = valueGetter(description);
            if (!nonEmpty(savedBefore->contentSummary().value_or(QString())))
                changes.contentFormat = valueGetter(format);
            changes.categoryId = valueGetter(m_categoryId);
            changes.sourceType = draft.sourceType;
            changes.localMediaPath = valueGetter(draft.localMediaPath);
            changes.originalFileName = valueGetter(originalName);
            changes.isPrivate = isPrivate;
            changes.contentHash = valueGetter(hashToStore);
            changes.contentLanguage = valueGetter(m_contentLanguage);
            changes.updatedAt = now;
            LinkEntity updated = savedBefore->copyWith(changes);
            if (updated.localMediaPath() != savedBefore->localMediaPath()) {
                LinkEntity::Fields fields = updated.fields();
                fields.remoteMediaPath.reset();
                updated = LinkEntity(fields);
                replacedMedia = savedBefore->localMediaPath();
            }
            co_await shown(links.updateLink(updated));
        } else {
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
            fields.contentFormat = format;
            fields.contentLanguage = m_contentLanguage;
            co_await shown(links.saveLink(LinkEntity(fields)));
        }
        m_savedLinkId = id;
        m_savedUrl = url;
        m_savedProcess = process;
        if (m_descriptionTyped && description)
            userText = true;
        personal = !m_team;
    } else {
        // 12.
        id = *m_linkId;
        const std::optional<LinkEntity> current = co_await shown(links.getLinkById(id, m_link->userId()));
        const LinkEntity stored = current.value_or(*m_link);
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
        edits.localMediaPath = draft.localMediaPath;
        edits.originalFileName = originalName;
        edits.sourceType = draft.sourceType;
        edits.urlOrFileChanged = urlOrFileChanged;
        edits.now = now;
        LinkEntity edited = applyEditorEdits(stored, edits);
        if (edited.localMediaPath() != stored.localMediaPath()) {
            // The server's copy is of the old file: media sync uploads the new one, or none is named any more.
            LinkEntity::Fields fields = edited.fields();
            fields.remoteMediaPath.reset();
            edited = LinkEntity(fields);
            replacedMedia = stored.localMediaPath();
        }
        co_await shown(links.updateLink(edited));
        if (!edits.descriptionUnchanged) {
            userText = description.has_value();
            // A save again keeps what this one wrote.
            m_initialDescription = m_description;
        }
        workspace = stored.workspaceId().value_or(stored.userId());
        personal = !stored.workspaceId() || *stored.workspaceId() == stored.userId();
    }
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
            const QString error = errorText(std::current_exception());
            AppLogger::error(QStringLiteral("Removing the replaced file of a saved link failed"), kTag,
                             {std::current_exception(), {}, {}, {}});
            prompter().showSnackBar({texts().editorSavedFileCleanupFailed(error), true, {}, {}});
        }
    }
    try {
        QStringList tagIds;
        for (const TagEntity& tag : m_tagInput->tags())
            tagIds.append(tag.id());
        if (!editMode() || editorTagsChanged(editorTagKey(tagIds), m_initialTagKey)) {
            co_await syncTags(id, personal, workspace);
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
    if ((editMode() ? m_contentLanguage != m_initialLanguage : m_contentLanguage.has_value())) {
        try {
            // The save wrote the whole form, so the relabel is not the row's only change to send.
            co_await shown(links.setContentLanguage(id, m_contentLanguage, false));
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

// ---------------------------------------------------------------------------------------------------------
// The AI action of edit mode

void LinkEditorViewModel::processWithAi() {
    if (m_processing || !m_link)
        return;
    runAction(kTag, [this] { return runProcessWithAi(); }, {});
}

QCoro::Task<void> LinkEditorViewModel::runProcessWithAi() {
    const auto consent = m_deps.ensureAiConsentForAction ? m_deps.ensureAiConsentForAction : m_deps.ensureAiConsent;
    const bool consented = consent ? co_await shown(consent()) : true;
    if (!consented)
        co_return;
    m_processing = true;
    Q_EMIT formChanged();
    try {
        const QDateTime now = (m_deps.clock ? m_deps.clock->now() : QDateTime::currentDateTimeUtc()).toUTC();
        // The row as it is now: a rename or a favourite that arrived since the form opened stays.
        const QString linkId = m_link->id();
        const QString ownerId = m_link->userId();
        const std::optional<LinkEntity> current = co_await shown(m_deps.links->getLinkById(linkId, ownerId));
        if (!current)
            throw DatabaseException(QStringLiteral("Link not found"));
        LinkEntity::CopyWith changes;
        changes.aiProcessingState = QStringLiteral("pending");
        changes.aiProcessingError = valueGetter<QString>(std::nullopt);
        changes.updatedAt = now;
        const LinkEntity updated = current->copyWith(changes);
        co_await shown(m_deps.links->updateLink(updated));
        m_link = updated;
        if (m_deps.invalidateLink)
            m_deps.invalidateLink(updated.id());
        const bool runs = co_await askQueueToReprocess(updated.id());
        prompter().showSnackBar(
            {runs ? texts().editorProcessAiStarted() : texts().editorProcessingNotRunning(), !runs, {}, {}});
    } catch (const ViewGone&) {
        throw;
    } catch (...) {
        AppLogger::error(QStringLiteral("Process with AI failed"), kTag, {std::current_exception(), {}, {}, {}});
        prompter().showSnackBar({texts().editorProcessAiFailed(), true, {}, {}});
    }
    m_processing = false;
    Q_EMIT formChanged();
}

} // namespace qm
