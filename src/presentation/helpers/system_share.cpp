#include "presentation/helpers/system_share.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace qm {

QCoro::Task<ShareSheetResult> DesktopSystemShare::shareText(QString text, QString, QRectF) {
    QClipboard* clipboard =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        co_return ShareSheetResult::unavailable;
    clipboard->setText(text);
    co_return ShareSheetResult::success;
}

QCoro::Task<bool> DesktopSystemShare::openExternalUrl(QUrl url) {
    co_return QDesktopServices::openUrl(url);
}

} // namespace qm
