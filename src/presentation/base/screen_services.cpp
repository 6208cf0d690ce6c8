/*
 * Builds the objects that the screens share, taking the prompter, platform actions and documents
 * folder from the overrides where given and from its own defaults otherwise. Construction runs
 * from the bottom up: the share sheet works over the chosen prompter and platform, and the link
 * sharer over the file service, that sheet and the media resolver. The accessors return references
 * into this one owned set, so they are valid only while the ScreenServices object lives.
 */
#include "presentation/base/screen_services.h"

#include "core/utils/app_paths.h"
#include "core/utils/media_file_resolver.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/base/prompt_host.h"
#include "presentation/helpers/desktop_share_sheet.h"
#include "presentation/helpers/link_outbound_share_service.h"

#include <QDir>

namespace qm {

// Members are destroyed in reverse order, so linkShare goes before the files, media and sheet it
// was given, and the sheet before the desktop actions.
struct ScreenServices::Owned {
    std::function<QString()> documentsDir;
    CurrentHostPrompter hostPrompter;
    std::unique_ptr<DesktopPlatformActions> desktop;
    std::unique_ptr<DesktopShareSheet> sheet;
    std::unique_ptr<LocalFileService> files;
    std::unique_ptr<MediaFileResolver> media;
    std::unique_ptr<LinkOutboundShareService> linkShare;
};

ScreenServices::ScreenServices(Overrides overrides) : m_owned(std::make_unique<Owned>()) {
    m_owned->documentsDir =
        overrides.documentsDir ? overrides.documentsDir : std::function<QString()>(&AppPaths::documentsDir);
    // An override is held as a bare pointer and not owned, so it must outlive this object.
    m_prompter = overrides.prompter ? overrides.prompter : &m_owned->hostPrompter;
    if (overrides.platform) {
        m_platform = overrides.platform;
    } else {
        // Only the application's own stored files may go to the system viewer.
        const QDir documents(m_owned->documentsDir());
        // These roots are computed once, whereas the file service and media resolver receive the
        // folder function itself.
        m_owned->desktop = std::make_unique<DesktopPlatformActions>(
            QStringList{documents.filePath(LocalFileService::kMediaFolder),
                        documents.filePath(LocalFileService::kDocumentsFolder)});
        m_platform = m_owned->desktop.get();
    }
    m_owned->sheet = std::make_unique<DesktopShareSheet>(*m_prompter, *m_platform);
    m_owned->files = std::make_unique<LocalFileService>(m_owned->documentsDir);
    m_owned->media = std::make_unique<MediaFileResolver>(m_owned->documentsDir);
    LinkOutboundShareService::Platform platform;
    platform.textShare = m_owned->sheet.get();
    platform.files = m_owned->sheet.get();
    platform.media = m_owned->media.get();
    m_owned->linkShare = std::make_unique<LinkOutboundShareService>(*m_owned->files, std::move(platform));
}

ScreenServices::~ScreenServices() = default;

SystemShare& ScreenServices::shareSheet() const {
    return *m_owned->sheet;
}

OutboundSharePlatform& ScreenServices::fileShareSheet() const {
    return *m_owned->sheet;
}

LinkOutboundSharer& ScreenServices::linkShare() const {
    return *m_owned->linkShare;
}

} // namespace qm
