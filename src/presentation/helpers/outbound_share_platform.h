#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

namespace qm {

enum class ShareSheetResult;

// One file handed to the share sheet.
struct SharedFile {
    QString path;
    QString mimeType;
};

// What outbound sharing needs of the platform beyond the text share sheet: a share sheet for files
// and the save dialog of a download. Services take it as a parameter so tests can substitute a fake.
class OutboundSharePlatform {
public:
    virtual ~OutboundSharePlatform() = default;
    // Shows the share sheet with files and an optional text (empty: no text).
    virtual QCoro::Task<ShareSheetResult> shareFiles(QList<SharedFile> files, QString text) = 0;
    // Offers the bytes for saving under the suggested name; completes when the dialog has returned,
    // whether the user saved or cancelled. Throws when the bytes cannot be written.
    virtual QCoro::Task<void> saveFile(QByteArray bytes, QString suggestedName) = 0;
};

// The desktop form. There is no share sheet: the files (and the text) go to the clipboard, from where
// a file manager, mail program or chat can paste them. A download is written to the user's downloads
// folder under the suggested name, numbered when that name is taken, never replacing a file.
class DesktopOutboundSharePlatform final : public OutboundSharePlatform {
public:
    QCoro::Task<ShareSheetResult> shareFiles(QList<SharedFile> files, QString text) override;
    QCoro::Task<void> saveFile(QByteArray bytes, QString suggestedName) override;
};

} // namespace qm
