/*
 * Keeps one encoded symbol for the current text and paints it into the item. A new text is encoded
 * at once in its setter, while paint() only renders the stored matrix, so resizing or recolouring
 * never encodes again. Each setter ignores an equal value, which stops needless repaints and
 * binding loops.
 */
#include "presentation/view_models/team/qr_code_item.h"

#include <QPainter>
#include <QQuickWindow>

namespace qm {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    // Encoded before textChanged goes out, because moduleCount is read from the matrix and
    // notifies through the same signal.
    m_matrix = encodeQr(text);
    Q_EMIT textChanged();
    update();
}

void QrCodeItem::setForeground(const QColor& color) {
    if (color == m_foreground)
        return;
    m_foreground = color;
    Q_EMIT appearanceChanged();
    update();
}

void QrCodeItem::setBackground(const QColor& color) {
    if (color == m_background)
        return;
    m_background = color;
    Q_EMIT appearanceChanged();
    update();
}

void QrCodeItem::setMargin(int margin) {
    if (margin == m_margin)
        return;
    m_margin = margin;
    Q_EMIT appearanceChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    const int side = int(std::min(width(), height()));
    const int pixels = side - 2 * m_margin;
    if (side <= 0)
        return;
    // Drawn at the device's pixel ratio so that every module stays sharp.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Sizes here are device pixels: side 200, margin 8 and ratio 1.5 ask for a 276-pixel symbol
    // with margins of 12.
    QImage image = m_matrix ? renderQr(*m_matrix, int(pixels * ratio), int(m_margin * ratio), m_foreground,
                                       m_background)
                            : QImage();
    if (image.isNull()) {
        painter->fillRect(QRectF(0, 0, side, side), m_background);
        return;
    }
    // Makes the 300-pixel image of that example cover 200 logical units again.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF((width() - side) / 2, (height() - side) / 2), image);
}

} // namespace qm
