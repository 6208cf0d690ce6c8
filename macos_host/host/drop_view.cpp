/*
 * Filters a window's drag events and hands dropped URLs to the plug-in. Drag enter, move and drop
 * are first tested with carriesUrls, which reads the data through the same draggedUrls that
 * performDragOperation then uses; data without URLs goes on to the window. The choice between
 * files and web addresses is made only at the drop.
 */
#include "host/drop_view.h"

#include "host/share_intent_host_plugin.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

namespace qm::host {

namespace {
QList<QUrl> draggedUrls(const QMimeData& data) {
    if (data.hasUrls())
        return data.urls();
    if (data.hasText()) {
        // A single word such as hello parses as a valid relative URL, so it is the scheme test
        // that keeps plain words out.
        const QUrl url(data.text().trimmed(), QUrl::StrictMode);
        if (url.isValid() && !url.isRelative())
            return {url};
    }
    return {};
}
} // namespace

QuillmereDropView::QuillmereDropView(QWindow& window, ShareIntentHostPlugin& plugin)
    : QObject(&window), m_plugin(plugin) {
    window.installEventFilter(this);
}

bool QuillmereDropView::carriesUrls(const QMimeData& data) {
    return !draggedUrls(data).isEmpty();
}

bool QuillmereDropView::performDragOperation(const QMimeData& data) {
    const QList<QUrl> urls = draggedUrls(data);
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.append(url);
    // A drop of files never also delivers web addresses from the same drag.
    if (files.isEmpty()) {
        // From here on the list holds web addresses instead. Two files and one https address
        // dragged together give two calls to the plug-in, none for the address.
        for (const QUrl& url : urls)
            if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
                files.append(url);
    }
    for (const QUrl& url : files)
        m_plugin.handleLocalFile(url);
    return !files.isEmpty();
}

bool QuillmereDropView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !carriesUrls(*drag->mimeData()))
            return QObject::eventFilter(watched, event);
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !carriesUrls(*drop->mimeData()))
            return QObject::eventFilter(watched, event);
        if (performDragOperation(*drop->mimeData())) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            // Reached when the URLs are neither local files nor http(s), for example a lone ftp
            // address, which was still accepted while it was dragged.
            drop->ignore();
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qm::host
