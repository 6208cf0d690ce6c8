#pragma once

#include "domain/entities/category_entity.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/workspace_entity.h"
#include "presentation/base/async_value.h"
#include "presentation/base/view_model.h"
#include "presentation/providers/pending_add_link_prefill.h"
#include "presentation/view_models/link_editor/link_editor_deps.h"
#include "presentation/view_models/link_editor/link_editor_duplicate_guard.h"
#include "presentation/view_models/link_editor/link_editor_privacy.h"
#include "presentation/view_models/link_editor/photo_camera.h"
#include "presentation/view_models/link_editor/tag_input_model.h"

#include <QDateTime>
#include <QVariantList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class LocalFileService;
class OpenLinkOriginalUrlBinding;

// The add and edit screen of a link or a file: the form's state, the rules that decide what a save stores,
// and the save sequence with its duplicate guard, consent and follow-ups.
class LinkEditorViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router")
    Q_PROPERTY(bool editMode READ editMode CONSTANT)
    Q_PROPERTY(qm::AsyncValue* load READ loadValue CONSTANT)
    Q_PROPERTY(qm::TagInputModel* tagInput READ tagInput CONSTANT)
    Q_PROPERTY(bool fileMode READ fileMode NOTIFY formChanged)
    Q_PROPERTY(bool showModeControl READ showModeControl NOTIFY formChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY formChanged)
    Q_PROPERTY(QString title READ title NOTIFY fieldsFilled)
    Q_PROPERTY(QString url READ url NOTIFY fieldsFilled)
    Q_PROPERTY(QString description READ description NOTIFY fieldsFilled)
    Q_PROPERTY(QString titleHint READ titleHint NOTIFY formChanged)
    Q_PROPERTY(QString urlError READ urlError NOTIFY formChanged)
    Q_PROPERTY(QString descriptionError READ descriptionError NOTIFY formChanged)
    // Why the title field takes no more keys: a stored title over the limit fills it to its own length.
    Q_PROPERTY(QString titleLimitNote READ titleLimitNote NOTIFY formChanged)
    Q_PROPERTY(bool hasAttachment READ hasAttachment NOTIFY formChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable NOTIFY formChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY formChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY formChanged)
    Q_PROPERTY(QString extensionLabel READ extensionLabel NOTIFY formChanged)
    Q_PROPERTY(bool isPrivate READ isPrivate NOTIFY formChanged)
    Q_PROPERTY(bool showPrivateSwitch READ showPrivateSwitch NOTIFY formChanged)
    Q_PROPERTY(bool teamWording READ teamWording NOTIFY formChanged)
    Q_PROPERTY(bool showAttachmentNote READ showAttachmentNote NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
    Q_PROPERTY(bool processing READ processing NOTIFY formChanged)
    Q_PROPERTY(bool showAiExtras READ showAiExtras NOTIFY formChanged)
    Q_PROPERTY(bool showWorkspaceField READ showWorkspaceField NOTIFY formChanged)
    Q_PROPERTY(bool workspacesLoading READ workspacesLoading NOTIFY formChanged)
    Q_PROPERTY(QVariantList workspaceChoices READ workspaceChoices NOTIFY formChanged)
    Q_PROPERTY(int workspaceIndex READ workspaceIndex NOTIFY formChanged)
    Q_PROPERTY(QString workspaceLabel READ workspaceLabel NOTIFY formChanged)
    Q_PROPERTY(bool workspaceIsTeam READ workspaceIsTeam NOTIFY formChanged)
    Q_PROPERTY(bool showMoveCopy READ showMoveCopy NOTIFY formChanged)
    Q_PROPERTY(bool canMove READ canMove NOTIFY formChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY formChanged)
    Q_PROPERTY(QString moveCopyHint READ moveCopyHint NOTIFY formChanged)
    // The content language as it will be stored ("" for none); the language field shows it.
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY formChanged)
    Q_PROPERTY(bool languageEditable READ languageEditable NOTIFY formChanged)
    // Each {id, name, color}; the first entry is "None" with an empty id.
    Q_PROPERTY(QVariantList categoryChoices READ categoryChoices NOTIFY formChanged)
    Q_PROPERTY(int categoryIndex READ categoryIndex NOTIFY formChanged)
    Q_PROPERTY(bool categoriesLoading READ categoriesLoading NOTIFY formChanged)
    Q_PROPERTY(bool categoriesFailed READ categoriesFailed NOTIFY formChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY formChanged)
    Q_PROPERTY(qint64 maxFileBytes READ maxFileBytes CONSTANT)
public:
    static constexpr qint64 kMaxFileBytes = 10485760;
    static constexpr int kMaxTitle = 200;
    static constexpr int kMaxUrl = 2048;
    static constexpr int kMaxDescription = 50000;
    Q_PROPERTY(int maxTitle MEMBER kMaxTitleProp CONSTANT)
    // The most the title field takes: the limit, or a longer title as it was stored.
    Q_PROPERTY(int titleLimit READ titleLimit NOTIFY fieldsFilled)

    // Add mode without `linkId`, edit mode with it; `prefill` only counts in add mode.
    LinkEditorViewModel(LinkEditorDeps deps, std::optional<QString> linkId,
                        std::optional<PendingAddLinkPrefill> prefill, Prompter& prompter,
                        PlatformActions& platform, QObject* parent = nullptr);
    ~LinkEditorViewModel() override;

    bool editMode() const { return m_linkId.has_value(); }
    AsyncValue* loadValue() const { return m_load; }
    TagInputModel* tagInput() const { return m_tagInput; }
    bool fileMode() const { return m_fileMode; }
    bool showModeControl() const { return !editMode() && !m_attachmentPath; }
    QString pageTitle() const;
    QString title() const { return m_title; }
    int titleLimit() const { return std::max<int>(kMaxTitle, int(m_storedTitleLength)); }
    QString url() const { return m_url; }
    QString description() const { return m_description; }
    QString titleHint() const;
    QString urlError() const { return m_urlError; }
    QString descriptionError() const { return m_descriptionError; }
    QString titleLimitNote() const;
    bool hasAttachment() const { return !m_fileName.isEmpty(); }
    bool cameraAvailable() const { return m_cameraAvailable; }
    QString fileName() const { return m_fileName; }
    QString sizeText() const { return m_sizeText; }
    QString extensionLabel() const { return m_extensionLabel; }
    bool isPrivate() const { return m_privacy.isPrivate(); }
    bool showPrivateSwitch() const;
    bool teamWording() const { return m_team; }
    bool showAttachmentNote() const { return m_privacy.showAttachmentNote(); }
    bool saving() const { return m_saving; }
    bool processing() const { return m_processing; }
    bool showAiExtras() const;
    bool showWorkspaceField() const;
    bool workspacesLoading() const { return m_deps.workspacesLoading && m_deps.workspacesLoading(); }
    QVariantList workspaceChoices() const;
    int workspaceIndex() const;
    QString workspaceLabel() const;
    bool workspaceIsTeam() const;
    bool showMoveCopy() const;
    bool canMove() const;
    bool canCopy() const;
    QString moveCopyHint() const;
    QString languageCode() const { return m_contentLanguage.value_or(QString()); }
    bool languageEditable() const { return !m_saving; }
    QVariantList categoryChoices() const;
    int categoryIndex() const;
    bool categoriesLoading() const { return m_deps.categoriesLoading && m_deps.categoriesLoading(); }
    bool categoriesFailed() const { return m_deps.categoriesFailed && m_deps.categoriesFailed(); }
    bool dirty() const { return m_dirty; }
    qint64 maxFileBytes() const { return kMaxFileBytes; }

    // The state the tests and the rules read.
    const LinkEditorPrivacySession& privacy() const { return m_privacy; }
    bool titleSetByUser() const { return m_titleSetByUser; }
    const std::optional<QString>& chosenWorkspaceId() const { return m_chosenWorkspace; }
    bool teamFlag() const { return m_team; }
    QString effectiveSourceType() const;
    const QDateTime& createdAt() const { return m_createdAt; }
    const std::optional<LinkEntity>& editedLink() const { return m_link; }
    const std::optional<QString>& pickedPath() const { return m_pickedPath; }
    const std::optional<QString>& attachmentPath() const { return m_attachmentPath; }
    const std::optional<QString>& categoryId() const { return m_categoryId; }
    const std::optional<QString>& contentLanguage() const { return m_contentLanguage; }
    // A picked, dropped or photographed file: refused above the size limit, else attached.
    QCoro::Task<void> fileChosen(QString path, qint64 reportedSize);

    // The container's state changed (workspaces, categories, connectivity, cameras): the form reads it again.
    Q_INVOKABLE void refreshState();

    // The page calls these.
    Q_INVOKABLE void shownOnScreen();
    Q_INVOKABLE void setFileMode(bool fileMode);
    Q_INVOKABLE void editTitle(const QString& text);
    Q_INVOKABLE void editUrl(const QString& text);
    Q_INVOKABLE void editDescription(const QString& text);
    // What the content field shows once it was filled with `description`: the field reads no-break spaces
    // back as spaces and "\r\n" as "\n", so its text equal to this is the filled text, not an edit, and an
    // edit changes only the part of the stored text the person changed.
    Q_INVOKABLE void descriptionShown(const QString& shown);
    Q_INVOKABLE void urlCompleted();
    Q_INVOKABLE void pickFile();
    // A file dropped onto the upload panel (a local file URL).
    Q_INVOKABLE void dropFile(const QUrl& fileUrl);
    // A photo the camera stored at `path`.
    Q_INVOKABLE void photoTaken(const QString& path);
    Q_INVOKABLE void cameraFailed();
    Q_INVOKABLE void removeAttachment();
    Q_INVOKABLE void setPrivate(bool value);
    Q_INVOKABLE void chooseWorkspace(const QString& workspaceId);
    Q_INVOKABLE void chooseCategory(int index);
    Q_INVOKABLE void setContentLanguage(const QString& language);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // Back or Escape: waits while a save runs, asks before dropping changes, else leaves like cancel().
    Q_INVOKABLE void leave();
    // Escape: closes the tag suggestions when they are open, else leaves as leave() does.
    Q_INVOKABLE void escape();
    Q_INVOKABLE void processWithAi();
    Q_INVOKABLE void retryLoad();
    // The duplicate dialog's answer: 0 re-process, 1 view existing, 2 cancel, -1 dismissed.
    Q_INVOKABLE void answerDuplicate(int action);
    // "move" or "copy": asks the page for the move-or-copy sheet (moveCopyRequested) unless one is open.
    Q_INVOKABLE void openMoveCopy(const QString& mode);
    // The sheet closed: a link moved or copied closes the editor without saving; otherwise it stays.
    Q_INVOKABLE void moveCopyFinished(const QString& linkId, bool succeeded);
    bool moveCopyOpen() const { return m_moveCopyOpen; }

Q_SIGNALS:
    void formChanged();
    // The text fields were set by the editor (prefill, loaded link, fetched title): the page copies them.
    void fieldsFilled();
    void closeRequested();
    void openLinkRequested(const QString& address);
    void duplicateDialogRequested(const QString& title, const QString& message);
    void duplicateAnswered(int action);
    void moveCopyRequested(const QString& mode, const QString& workspaceId, bool isPrivate,
                           const QString& linkId, const QString& sourceType);

private:
    QString userId() const;
    bool isPersonalId(const std::optional<QString>& workspaceId) const;
    std::optional<QString> resolvedCaptureWorkspace() const;
    std::optional<QString> shownWorkspaceId() const;
    std::optional<QString> categoryWorkspaceId() const;
    bool tagsPersonal() const;
    std::optional<QString> personalTagWorkspace(bool personal, const std::optional<QString>& workspaceId) const;
    QList<WorkspaceEntity> destinations() const;
    void refreshCatalogues();
    void markDirty();
    void applyPrefill();
    void applyAddDefaults();
    void initFromExisting(const LinkEntity& link);
    void setTitleText(const QString& text);
    // Announces a change of titleLimitNote().
    void titleLengthChanged(bool wasFull);
    bool titleFull() const { return m_title.size() > kMaxTitle && m_title.size() >= titleLimit(); }
    void applyTeamPrivacy(bool team);
    void releaseSession(bool cancelled);
    QCoro::Task<void> loadNow();
    QCoro::Task<void> fillTitleFromPageIfEmpty();
    QCoro::Task<void> loadExistingFileSize(QString storedPath);
    QCoro::Task<void> runSave();
    QCoro::Task<void> runRemoveAttachment();
    QCoro::Task<void> runProcessWithAi();
    QCoro::Task<void> runPhoto(QString path);
    QCoro::Task<void> runPickFile();
    QCoro::Task<std::optional<DuplicateAction>> askDuplicate(LinkEntity found);
    QCoro::Task<void> reprocessFound(LinkEntity found);
    QCoro::Task<void> syncTags(QString linkId, bool personal, std::optional<QString> workspaceId);
    QCoro::Task<std::optional<QString>> attachmentPathForHash();
    QCoro::Task<void> discardReplacedMedia(std::optional<QString> previous, std::optional<QString> now,
                                           QString linkId);
    QCoro::Task<bool> askQueueToReprocess(QString linkId);
    // Refuses a picked, dropped or photographed file that cannot be stored; the message, or empty.
    static QString refusalFor(const QString& path, qint64 size);
    static bool titleMatchesHost(const QString& title, const QString& url);
    bool urlChanged() const;
    bool urlTooLong() const;
    bool descriptionTooLong() const;
    void removeCameraFiles();
    void publishUrl();
    QCoro::Task<void> runLeave();

    LinkEditorDeps m_deps;
    std::unique_ptr<OpenLinkOriginalUrlBinding> m_openBinding;
    // Shared with running steps, so a step that resumes after the editor closed still has its file service.
    std::shared_ptr<LocalFileService> m_files;
    std::optional<QString> m_linkId;
    std::optional<PendingAddLinkPrefill> m_prefill;
    AsyncValue* m_load;
    TagInputModel* m_tagInput;
    QDateTime m_createdAt;

    QString m_title;
    // The length of a stored title the form was filled with: processing or sync may store a longer one
    // than may be typed, and the field keeps it whole.
    qsizetype m_storedTitleLength = 0;
    QString m_url;
    QString m_description;
    // The text the content field was last filled with, and how the field showed it.
    QString m_filledDescription;
    std::optional<QString> m_shownDescription;
    // The field's text as last read, with the content it stood for then (edits are applied to that content).
    struct DescriptionReading {
        QString content;
        QString shown;
    };
    std::optional<DescriptionReading> m_descriptionReading;
    QString m_urlError;
    QString m_descriptionError;
    std::optional<QString> m_categoryId;
    std::optional<QString> m_chosenWorkspace;
    bool m_team = false;
    LinkEditorPrivacySession m_privacy;
    std::optional<QString> m_contentLanguage;
    // What the row holds as far as this form knows: the values it was filled with, then those the last save
    // wrote. A save writes only the fields the user changed since, over the row as it is then.
    std::optional<QString> m_initialLanguage;
    std::optional<QString> m_initialCategory;
    QString m_initialTitle;
    std::optional<QString> m_initialUrl;
    QString m_initialDescription;
    QString m_initialTagKey;
    bool m_initialPrivate = false;
    // The user picked, dropped, photographed or removed a file, or switched between link and file, since then.
    bool m_mediaEdited = false;
    // The language the server was last given for the link (the stored one in an edit).
    std::optional<QString> m_sentLanguage;
    std::optional<QString> m_prefillSourceType;
    bool m_fileMode = false;
    std::optional<QString> m_pickedPath;
    QString m_fileName;
    // The name the attached file had where it was picked or shared, when known; stored with the link.
    std::optional<QString> m_originalName;
    QString m_sizeText;
    QString m_extensionLabel;
    std::optional<QString> m_attachmentPath;
    std::optional<LinkEntity> m_link;

    bool m_saving = false;
    bool m_processing = false;
    bool m_temporaryCopy = false;
    bool m_saved = false;
    bool m_filled = false;
    bool m_prefillApplied = false;
    bool m_claimed = false;
    bool m_released = false;
    bool m_registered = false;
    bool m_titleSetByUser = false;
    bool m_descriptionTyped = false;
    bool m_leaving = false;
    // Photos this editor took into the camera's folder.
    QStringList m_cameraFiles;
    bool m_dirty = false;
    // A saved link whose follow-up failed: saving again updates it instead of adding another.
    std::optional<QString> m_savedLinkId;
    // What that first write decided: a retry does not ask again.
    bool m_savedProcess = false;
    // The kind of a file picked in this editor ("image", "document_pdf", ...): a file capture however it came.
    std::optional<QString> m_pickedSourceType;
    std::optional<int> m_duplicateAnswer;
    bool m_duplicatePending = false;
    bool m_moveCopyOpen = false;
    bool m_cameraAvailable = false;

    int kMaxTitleProp = kMaxTitle;
};

} // namespace qm
