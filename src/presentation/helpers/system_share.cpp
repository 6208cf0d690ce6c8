/*
 * Puts shared text on the clipboard and hands URLs to the desktop's own handler, reporting through
 * awaited results whether each step was accepted.
 */
#include "presentation/helpers/system_share.h"

#include "presentation/base/program_clipboard.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace qm {

QCoro::Task<ShareSheetResult> DesktopSystemShare::shareText(QString text, QString, QRectF) {
    if (!ProgramClipboard::setText(text))
        co_return ShareSheetResult::unavailable;
    co_return ShareSheetResult::success;
}

QCoro::Task<bool> DesktopSystemShare::openExternalUrl(QUrl url) {
    co_return QDesktopServices::openUrl(url);
}

} // namespace qm
