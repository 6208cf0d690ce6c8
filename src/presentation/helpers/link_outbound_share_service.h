#pragma once

#include "presentation/helpers/link_share_launcher.h"

#include <functional>
#include <memory>

class QTemporaryDir;

namespace qm {

class Clock;
class LocalFileService;
class MediaFileResolver;
class OutboundSharePlatform;
class SystemShare;

// Sends one saved link out of the application in the chosen form: its title and URL as text, a
// generated Markdown or HTML file, its own image (title as caption) or document, or a download of its
// stored file. Every failure answers false; the caller shows the notice. Generated files are written to a
// private folder in the temporary directory, removed once the share is over (the next one, or the end).
class LinkOutboundShareService final : public LinkOutboundSharer {
public:
    struct Platform {
        SystemShare* textShare = nullptr;
        OutboundSharePlatform* files = nullptr;
        MediaFileResolver* media = nullptr;
        std::function<QString()> tempDir; // QDir::tempPath() when empty
        Clock* clock = nullptr;           // the system clock when null
    };

    LinkOutboundShareService(LocalFileService& files, Platform platform);
    ~LinkOutboundShareService() override;

    QCoro::Task<bool> share(LinkShareSubject link, LinkShareOutboundMode mode,
                            LinkShareExportSectionTitles titles) override;

    // "quillmere_share_" · the first 8 of the id's letters, digits, "_" and "-" · "_" · ms · "." · ext.
    static QString generatedFileName(const QString& linkId, qint64 epochMs, const QString& extension);
    static QString documentMimeType(const QString& path);
    static QString imageMimeType(const QString& path);

private:
    QCoro::Task<bool> shareOrThrow(LinkShareSubject link, LinkShareOutboundMode mode,
                                   LinkShareExportSectionTitles titles);
    QCoro::Task<bool> shareGenerated(QString linkId, QString content, QString extension, QString mimeType);
    QCoro::Task<bool> shareFile(QString path, QString mimeType, QString text);

    LocalFileService& m_files;
    Platform m_platform;
    // The folder of the last generated file: the receiving program may still read it (a pasted clipboard),
    // so it goes when the next generated share replaces it or this service ends.
    std::unique_ptr<QTemporaryDir> m_sharedFolder;
};

// Sends the user back to the program from which a share came, where the platform can; completes once
// the platform has answered.
QCoro::Task<void> returnToSharingApp();

} // namespace qm
