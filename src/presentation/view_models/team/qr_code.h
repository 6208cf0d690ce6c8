#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// The modules of one QR symbol, row by row (true = dark).
struct QrMatrix {
    int size = 0;
    QList<bool> modules;

    bool dark(int x, int y) const { return modules.at(qsizetype(y) * size + x); }
};

// The text as one QR symbol at error-correction level L with the smallest version that holds it; none for
// an empty text or one too long for any version.
std::optional<QrMatrix> encodeQr(const QString& text);

// Square modules in `foreground` on `background`, the symbol drawn `pixels` wide inside a quiet margin of
// `margin` pixels on every side.
QImage renderQr(const QrMatrix& matrix, int pixels, int margin, const QColor& foreground,
                const QColor& background);

// The texts of the QR codes found in an image, in the order the decoder reports them.
QStringList decodeQrTexts(const QImage& image);

// The invite token of a scanned text, only when the text is an invite link of this application (its web
// join address or its "join" deep link) with a valid token; anything else gives none.
std::optional<QString> scannedInviteToken(const QString& text);

} // namespace qm
