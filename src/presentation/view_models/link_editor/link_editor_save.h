#pragma once

#include "domain/entities/link_entity.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class LocalFileService;

// What the saved link's media and source type become.
struct EditorMediaDraft {
    std::optional<QString> localMediaPath;
    QString sourceType;
};

// The trimmed text when it has any, else the default title of the capture.
QString editorResolvedTitle(const QString& text, const QDateTime& time, bool isFile);

// Only a field the user changed overwrites the stored row: when the edited value equals the value the form
// was filled with, the stored value (as the database holds it now) stays.
template <typename T> T editorFieldToSave(const T& stored, const T& edited, const T& initial) {
    return edited == initial ? stored : edited;
}

// The new hash when the URL or file changed (none clears it: the address was removed), else the stored one.
std::optional<QString> editorContentHashToSave(const std::optional<QString>& stored,
                                               const std::optional<QString>& fresh, bool urlOrFileChanged);

// Everything an edit carries besides the stored link.
struct EditorEdits {
    bool descriptionUnchanged = true;
    std::optional<QString> contentHash; // the hash when the URL or file changed
    std::optional<QString> categoryId;
    std::optional<QString> initialCategoryId;
    std::optional<QString> description; // none when empty
    std::optional<QString> contentLanguage;
    std::optional<QString> initialLanguage;
    QString title;
    QString initialTitle;
    std::optional<QString> url;
    std::optional<QString> initialUrl;
    bool isPrivate = false;
    bool initialIsPrivate = false;
    // The user picked, dropped, photographed or removed a file (or switched between link and file): only
    // then do the three media fields below go over the stored ones.
    bool mediaChanged = false;
    std::optional<QString> localMediaPath;
    std::optional<QString> originalFileName; // the name of the file localMediaPath names, when known
    QString sourceType;
    bool urlOrFileChanged = false;
    QDateTime now;
};

// A copy of the stored link with the user's edits merged in (see editorFieldToSave).
LinkEntity applyEditorEdits(const LinkEntity& stored, const EditorEdits& edits);

// The tag ids sorted and joined with U+0001.
QString editorTagKey(QStringList tagIds);
inline bool editorTagsChanged(const QString& key, const QString& initialKey) {
    return key != initialKey;
}

// The upper-cased extension of the path's last segment, or empty.
QString editorExtensionLabel(const QString& path);

// A size as "512 B", "1.5 KB" or "10.0 MB".
QString editorFormatFileSize(qint64 bytes);

// The last "/"-separated segment of a path.
QString editorFileName(const QString& path);

struct EditorMediaInput {
    std::optional<QString> fileName;   // the shown name
    std::optional<QString> pickedPath; // a file picked in this editor
    bool editMode = false;
    std::optional<QString> storedMediaPath; // the edited link's local media
    std::optional<QString> attachmentPath;  // held from the prefill or the edited link
    QString sourceType;
    bool fileMode = false;
    std::optional<QString> url;
};

// Copies a newly picked file into the application's folders and decides the source type to store.
QCoro::Task<EditorMediaDraft> resolveEditorMedia(EditorMediaInput input, LocalFileService& files);

} // namespace qm
