/*
 * Checks addresses and paths before anything reaches the platform hooks launchUrl and revealFile.
 * A failed check returns false without calling a hook; otherwise the hook's own result is passed
 * back. Files are both checked and handed on by their canonical path.
 */
#include "presentation/base/platform_actions.h"

#include "core/utils/web_url_policy.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

PlatformActions::~PlatformActions() = default;

bool PlatformActions::openWebUrl(const QString& address) {
    const std::optional<UriReference> web = tryParseWebUrl(address);
    if (!web)
        return false;
    const QUrl url(web->toString(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return launchUrl(url);
}

bool PlatformActions::openMailto(const QUrl& address) {
    if (!address.isValid() || address.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return false;
    return launchUrl(address);
}

bool PlatformActions::isInsideRoots(const QString& path, const QStringList& roots) {
    // Canonical paths, so neither "../" nor a symbolic link inside a root leads out of it.
    const QString file = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty for a file that does not exist, so a missing file is inside no
    // root.
    if (file.isEmpty())
        return false;
    for (const QString& root : roots) {
        const QString folder = QFileInfo(root).canonicalFilePath();
        if (folder.isEmpty())
            continue;
        // The added slash makes the match end at a folder's name: the root "/home/a/doc" takes
        // "/home/a/doc/x.pdf" but not "/home/a/docs/x.pdf", nor the root folder itself.
        if (file.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool PlatformActions::openLocalFile(const QString& path) {
    if (!isInsideRoots(path, ownFileRoots()))
        return false;
    return launchUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
}

bool PlatformActions::showFileInFolder(const QString& path) {
    if (!isInsideRoots(path, ownFileRoots()))
        return false;
    return revealFile(QFileInfo(path).canonicalFilePath());
}

bool PlatformActions::revealFile(const QString& canonicalPath) {
    return launchUrl(QUrl::fromLocalFile(QFileInfo(canonicalPath).absolutePath()));
}

} // namespace qm
