#pragma once

#include "presentation/view_models/team/qr_code.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qm {

// A QR code drawn in QML: `text` encoded at level L, square modules in `foreground` on `background`, the
// symbol filling the item inside `margin` pixels of quiet zone.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY appearanceChanged)
    Q_PROPERTY(int margin READ margin WRITE setMargin NOTIFY appearanceChanged)
    // The number of modules on a side; 0 when the text could not be encoded.
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    QColor foreground() const { return m_foreground; }
    void setForeground(const QColor& color);
    QColor background() const { return m_background; }
    void setBackground(const QColor& color);
    int margin() const { return m_margin; }
    void setMargin(int margin);
    int moduleCount() const { return m_matrix ? m_matrix->size : 0; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();
    void appearanceChanged();

private:
    QString m_text;
    std::optional<QrMatrix> m_matrix;
    QColor m_foreground = Qt::black;
    QColor m_background = Qt::white;
    int m_margin = 8;
};

} // namespace qm
