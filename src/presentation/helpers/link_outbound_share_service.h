#pragma once

#include "presentation/helpers/link_share_launcher.h"

#include <functional>

namespace qm {

class Clock;
class LocalFileService;
class MediaFileResolver;
class OutboundSharePlatform;
class SystemShare;

// Sends one saved link out of the application in the chosen form: its title and URL as text, a
// generated Markdown or HTML file, its own image (title as caption) or document, or a download of its
// stored file. Every failure answers false; the caller shows the notice. Generated files stay in the
// temporary directory.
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
};

// Sends the user back to the program from which a share came, where the platform can; completes once
// the platform has answered.
QCoro::Task<void> returnToSharingApp();

} // namespace qm
