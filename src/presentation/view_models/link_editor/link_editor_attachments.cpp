// The attached file: picked, dropped or photographed, checked, and removed.

#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include "platform/file_storage/local_file_service.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/view_models/link_editor/link_editor_save.h"
#include "presentation/view_models/link_editor/link_editor_shared.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace qm {

using namespace link_editor_shared;

void LinkEditorViewModel::pickFile() {
    runAction(kTag, [this] { return runPickFile(); },
              [](const QString& error) { return texts().editorSaveFailed(error); });
}

QCoro::Task<void> LinkEditorViewModel::runPickFile() {
    // The picker offers only the kinds the editor stores.
    const QStringList filters{QStringLiteral("Files (*.png *.jpg *.jpeg *.pdf *.txt *.md)")};
    const std::optional<QString> path =
        co_await shown(platform().pickOpenFile(texts().editorFileUploadTitle(), filters));
    // A dismissed picker changes nothing in the form.
    if (!path || path->isEmpty())
        co_return;
    // A size of 0 means "not known yet": fileChosen then measures the file itself.
    co_await fileChosen(*path, 0);
}

void LinkEditorViewModel::dropFile(const QUrl& fileUrl) {
    // A web address dragged from a browser has no local path, so it is refused before
    // toLocalFile() is asked for one.
    if (!fileUrl.isLocalFile()) {
        prompter().showSnackBar(wordedNotice([] { return texts().editorFileUnsupported(); }, true));
        return;
    }
    const QString path = fileUrl.toLocalFile();
    runAction(kTag, [this, path] { return fileChosen(path, 0); }, {});
}

namespace {

// The kinds of file the editor stores, by extension, with the capture kind each becomes.
std::optional<QString> captureKindOf(const QString& path) {
    // Only the part after the last dot counts, in any letter case: "Scan.v2.PDF" gives "pdf" and
    // is taken, "notes.md.bak" gives "bak" and is not.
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
    // The kind is checked before the size, so a folder is reported as unsupported rather than as
    // empty.
    if (!info.exists() || !info.isFile() || !captureKindOf(path))
        return texts().editorFileUnsupported();
    if (size <= 0)
        return texts().editorFileEmpty();
    // A file of exactly kMaxFileBytes still passes. The empty string returned below means there is
    // no objection.
    if (size > kMaxFileBytes)
        return texts().editorFileTooLarge();
    return {};
}

QCoro::Task<void> LinkEditorViewModel::fileChosen(QString path, qint64 reportedSize) {
    const auto files = m_files;
    qint64 size = reportedSize;
    // A positive size from the caller is used as it is. Anything that is not a regular file keeps
    // its size and is turned down by refusalFor.
    if (size <= 0 && QFileInfo(path).isFile())
        size = co_await shown(files->getAbsoluteFileSize(path));
    const QString refusal = refusalFor(path, size);
    if (!refusal.isEmpty()) {
        // The lambda holds its own copies of path and size, because the notice can ask for its
        // wording after this coroutine has ended.
        prompter().showSnackBar({refusal, true, {}, {}, [path, size] { return refusalFor(path, size); }});
        co_return;
    }
    // The form changes only from here on, after the checks and the last wait, so a refused file
    // leaves the earlier attachment in place.
    m_pickedSourceType = captureKindOf(path);
    m_pickedPath = path;
    m_fileName = editorFileName(path);
    m_originalName = m_fileName;
    m_extensionLabel = editorExtensionLabel(path);
    m_sizeText = editorFormatFileSize(size);
    // The new file replaces the stored one as the link's media, so the old path must not stay
    // beside m_pickedPath.
    m_attachmentPath.reset();
    m_mediaEdited = true;
    // Without a bound preference a new file starts from the private default.
    m_privacy.onFileAttached(m_deps.filesDefaultPrivate ? m_deps.filesDefaultPrivate() : true);
    markDirty();
    Q_EMIT formChanged();
}

void LinkEditorViewModel::photoTaken(const QString& path) {
    // Whatever goes wrong with the photo is reported in the same camera wording, without the
    // error's own text.
    runAction(kTag, [this, path] { return runPhoto(path); },
              [](const QString&) { return texts().editorCameraFailed(); });
}

void LinkEditorViewModel::cameraFailed() {
    prompter().showSnackBar(wordedNotice([] { return texts().editorCameraFailed(); }, true));
}

QCoro::Task<void> LinkEditorViewModel::runPhoto(QString path) {
    const auto optimize = m_deps.optimizePhoto;
    // With no optimiser the path stays the same, so the comparison below does not delete the only
    // copy.
    const QString optimised = optimize ? co_await shown(optimize(path)) : path;
    const auto fromCamera = [](const QString& file) {
        // Compares the folder that directly holds the file, so a photo from anywhere else is never
        // deleted here nor listed for later removal.
        return QFileInfo(file).absolutePath() == QDir(PhotoCamera::photoFolder()).absolutePath();
    };
    // The camera's own file is not needed once a smaller copy was made.
    if (optimised != path && fromCamera(path))
        QFile::remove(path);
    // A photo in the camera's folder is removed once the link holds its copy, or when the editor closes.
    if (fromCamera(optimised))
        m_cameraFiles.append(optimised);
    // The photo is listed in m_cameraFiles before this check, so one that is refused here is still
    // cleaned up later.
    co_await fileChosen(optimised, 0);
}

void LinkEditorViewModel::removeAttachment() {
    runAction(kTag, [this] { return runRemoveAttachment(); }, {});
}

QCoro::Task<void> LinkEditorViewModel::runRemoveAttachment() {
    const auto files = m_files;
    // Only a new link's temporary copy is deleted. In edit mode the file stays on disk, since the
    // stored link still refers to it until a save. The deletion comes before the resets, so if it
    // throws the form still shows the attachment.
    if (!editMode() && m_attachmentPath && m_temporaryCopy)
        co_await shown(files->deleteFile(*m_attachmentPath));
    m_pickedPath.reset();
    m_fileName.clear();
    m_originalName.reset();
    m_sizeText.clear();
    m_extensionLabel.clear();
    m_attachmentPath.reset();
    m_temporaryCopy = false;
    m_mediaEdited = true;
    m_privacy.onAttachmentRemoved();
    markDirty();
    Q_EMIT formChanged();
}

} // namespace qm
