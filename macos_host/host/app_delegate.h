#pragma once

#include "host/open_request.h"

#include <QObject>

namespace qm::host {

class AppLinksPlugin;
class ShareIntentHostPlugin;

// Routes what the system hands to the application: opened files and URLs (file-open events where the
// platform sends them, program arguments and forwarded launches elsewhere) and each return to the
// foreground, which looks for a pending share again.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    AppDelegate(ShareIntentHostPlugin& share, AppLinksPlugin& links, QObject* parent = nullptr);

    // One batch of opened items: files to the share plug-in, share URLs too; any other URL (sign-in
    // callbacks, invite links) to the library's own link handling, all of them in one call.
    void openUrls(const QList<OpenRequest>& requests);
    void applicationDidBecomeActive();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ShareIntentHostPlugin& m_share;
    AppLinksPlugin& m_links;
};

} // namespace qm::host
