/*
 * Sorts opened items between two plug-ins. File-open events caught on the application object
 * become one-item batches for openUrls, which also takes batches from callers; files go to
 * m_share, and URLs are offered to it first, with those it declines going on to m_links. Each
 * change to the active state makes m_share look for a pending handoff.
 */
#include "host/app_delegate.h"

#include "host/app_links_plugin.h"
#include "host/share_intent_host_plugin.h"

#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QUrl>

namespace qm::host {

AppDelegate::AppDelegate(ShareIntentHostPlugin& share, AppLinksPlugin& links, QObject* parent)
    : QObject(parent), m_share(share), m_links(links) {
    // Without a QGuiApplication the cast gives null and neither file-open events nor state changes
    // arrive, so the application object must exist first.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
    }
}

void AppDelegate::openUrls(const QList<OpenRequest>& requests) {
    QStringList unhandled;
    for (const OpenRequest& request : requests) {
        if (request.kind == OpenRequest::Kind::File)
            m_share.handleLocalFile(QUrl::fromLocalFile(request.value));
        else if (!m_share.handleOpen(request.value, false))
            unhandled.append(request.value);
    }
    if (!unhandled.isEmpty())
        m_links.openUrls(unhandled);
}

void AppDelegate::applicationDidBecomeActive() {
    m_share.consumePendingHandoff();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        if (url.isLocalFile())
            openUrls({OpenRequest{OpenRequest::Kind::File, url.toLocalFile()}});
        else
            openUrls({OpenRequest{OpenRequest::Kind::Url, url.toString(QUrl::FullyEncoded)}});
        // Ends the event's delivery here, whether or not a plug-in took the URL.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qm::host
