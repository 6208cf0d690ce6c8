/*
 * Turns the state of the editor form into what is stored. resolveEditorMedia runs first, because
 * it puts a picked file into storage and yields the path and source type that the caller hands on
 * in EditorEdits. applyEditorEdits then merges those edits into the row as it was just read, field
 * by field, so values written elsewhere since the form was filled survive. The remaining functions
 * hold no state and derive titles, hashes, tag keys and display texts.
 */
#include "presentation/view_models/link_editor/link_editor_save.h"

#include "core/constants/app_constants.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/view_models/link_editor/link_editor_default_title.h"

#include <algorithm>

namespace qm {

QString editorResolvedTitle(const QString& text, const QDateTime& time, bool isFile) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? defaultCaptureTitle(time, isFile) : trimmed;
}

std::optional<QString> editorContentHashToSave(const std::optional<QString>& stored,
                                               const std::optional<QString>& fresh, bool urlOrFileChanged) {
    return urlOrFileChanged ? fresh : stored;
}

LinkEntity applyEditorEdits(const LinkEntity& stored, const EditorEdits& e) {
    const auto nonEmpty = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
    std::optional<QString> contentFormat;
    // The stored format stays while it describes existing text or a summary. Only a row with
    // neither gets "plain" when a description is typed; if the description ends up empty there,
    // the format is none.
    if (e.descriptionUnchanged || nonEmpty(stored.description()) || nonEmpty(stored.contentSummary()))
        contentFormat = stored.contentFormat();
    else if (e.description)
        contentFormat = QStringLiteral("plain");

    LinkEntity::CopyWith changes;
    // With initial "A" and stored "C", an untouched "A" keeps "C", while an edit to "B" writes
    // "B".
    changes.title = editorFieldToSave(stored.title(), e.title, e.initialTitle);
    changes.url = valueGetter(editorFieldToSave(stored.url(), e.url, e.initialUrl));
    changes.description = valueGetter(e.descriptionUnchanged ? stored.description() : e.description);
    changes.contentFormat = valueGetter(contentFormat);
    changes.categoryId = valueGetter(editorFieldToSave(stored.categoryId(), e.categoryId, e.initialCategoryId));
    // Path, file name and source type change together, so the row never pairs a new file with the
    // old type.
    if (e.mediaChanged) {
        changes.sourceType = e.sourceType;
        changes.localMediaPath = valueGetter(e.localMediaPath);
        changes.originalFileName = valueGetter(e.originalFileName);
    }
    changes.isPrivate = editorFieldToSave(stored.isPrivate(), e.isPrivate, e.initialIsPrivate);
    changes.contentHash =
        valueGetter(editorContentHashToSave(stored.contentHash(), e.contentHash, e.urlOrFileChanged));
    changes.contentLanguage =
        valueGetter(editorFieldToSave(stored.contentLanguage(), e.contentLanguage, e.initialLanguage));
    changes.updatedAt = e.now;
    return stored.copyWith(changes);
}

// Sorting the by-value copy makes the key independent of order: b,a and a,b give the same key, and
// the caller's list is untouched.
QString editorTagKey(QStringList tagIds) {
    std::sort(tagIds.begin(), tagIds.end());
    return tagIds.join(QChar(0x0001));
}

QString editorFileName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString editorExtensionLabel(const QString& path) {
    const QString name = editorFileName(path);
    // The dot is sought in the last segment only, so "/a.b/readme" has no extension and
    // "/a/x.tar.gz" gives "GZ".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

QString editorFormatFileSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

// The input is taken by value because it is read after a suspension; files is a reference, so the
// caller must keep the service alive until the task ends.
QCoro::Task<EditorMediaDraft> resolveEditorMedia(EditorMediaInput input, LocalFileService& files) {
    EditorMediaDraft draft;
    draft.sourceType = input.sourceType;
    draft.localMediaPath = input.fileMode ? input.attachmentPath : std::nullopt;
    // Without a file, a file capture type would be untrue, so a link falls back to "manual".
    if (!input.fileMode && AppConstants::isFileCapture(draft.sourceType))
        draft.sourceType = QStringLiteral("manual");

    if (input.fileMode && input.pickedPath) {
        // The shown name decides the type, and the path's last segment is used only when there is
        // none.
        const QString name = input.fileName.value_or(editorFileName(*input.pickedPath));
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        if (extension == u"png" || extension == u"jpg" || extension == u"jpeg") {
            draft.localMediaPath = co_await files.saveImage(*input.pickedPath);
            // A picked image makes the capture an image, in both modes (file mode carries no URL).
            if (!input.url || input.url->isEmpty())
                draft.sourceType = QStringLiteral("image");
        } else {
            draft.localMediaPath = co_await files.saveDocument(*input.pickedPath, name);
            if (extension == u"pdf")
                draft.sourceType = QStringLiteral("document_pdf");
            else if (extension == u"txt")
                draft.sourceType = QStringLiteral("document_text");
            else if (extension == u"md" || extension == u"markdown")
                draft.sourceType = QStringLiteral("document_markdown");
            else
                draft.sourceType = QStringLiteral("manual");
        }
    } else if (input.editMode && !input.attachmentPath && input.storedMediaPath &&
               !input.storedMediaPath->isEmpty()) {
        // The edited link had a file but the form holds none now, so its path is cleared and a
        // document type becomes "manual".
        draft.localMediaPath = std::nullopt;
        if (AppConstants::isDocumentType(draft.sourceType))
            draft.sourceType = QStringLiteral("manual");
    }
    co_return draft;
}

} // namespace qm
