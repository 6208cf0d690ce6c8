/*
 * Turns text into a QR symbol and an image, and reads images back into text and invite tokens.
 * encodeQr gives a square of modules that renderQr paints; decodeQrTexts returns the raw texts
 * found in a picture. Those texts prove nothing about where they lead, so scannedInviteToken is
 * the filter that decides which of them is an invite. The functions share no state.
 */
#include "presentation/view_models/team/qr_code.h"

#include "core/config/define_table.h"
#include "core/routing/join_invite.h"
#include "core/utils/team_invite_link.h"

#include <QPainter>
#include <QUrl>

// Results give their text as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <qrencode.h>

#include <memory>

namespace qm {

std::optional<QrMatrix> encodeQr(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the encoder choose the smallest symbol; 8-bit mode keeps the text exactly.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_L),
        &QRcode_free);
    // The encoder returns null when it fails, for instance on text too long for the largest
    // symbol.
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.modules.reserve(qsizetype(code->width) * code->width);
    // The bytes come row by row, and only the lowest bit tells dark from light; the other bits
    // describe the module's role and are masked off. The smallest symbol is 21 wide and gives 441
    // entries.
    for (int i = 0; i < code->width * code->width; ++i)
        matrix.modules.append((code->data[i] & 1) != 0);
    return matrix;
}

QImage renderQr(const QrMatrix& matrix, int pixels, int margin, const QColor& foreground,
                const QColor& background) {
    // The margin is added outside the code: 200 pixels with a margin of 16 make an image 232 wide.
    const int side = pixels + 2 * margin;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(background);
    if (matrix.size <= 0 || pixels <= 0)
        return image;
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(foreground);
    // Kept fractional, so the code fills its area exactly: 210 pixels over 25 modules are 8.4
    // each, where whole numbers would leave 10 pixels over.
    const qreal module = qreal(pixels) / matrix.size;
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (matrix.dark(x, y))
                painter.drawRect(QRectF(margin + x * module, margin + y * module, module, module));
        }
    }
    return image;
}

namespace {
QStringList decodeGray(const QImage& gray) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // The view only points into the image's buffer, so gray must live until reading is done. The
    // row length is passed because QImage pads rows to four bytes: 101 pixels take 104.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}
} // namespace

QStringList decodeQrTexts(const QImage& image) {
    if (image.isNull())
        return {};
    // One byte per pixel, the layout that decodeGray declares to the reader.
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    QStringList texts = decodeGray(gray);
    if (texts.isEmpty()) {
        // A code shown in a dark theme is light on dark: read it inverted too.
        gray.invertPixels();
        texts = decodeGray(gray);
    }
    return texts;
}

std::optional<QString> scannedInviteToken(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // A bare token has no scheme and is refused here: a scanned code must be a full link.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const std::optional<QString> token = joinInviteTokenFromIncomingUri(url);
    if (!token || !isValidInviteToken(*token))
        return std::nullopt;
    // Only this application's own scheme: a code of any other scheme ("evil://join/…", "file://join/…") is
    // not this application's invite.
    const QString scheme = url.scheme().toLower();
    const QString bundle = DefineTable::productionBundleIdentifier().toLower();
    // The empty case is tested first, because each string starts with an empty one and any scheme
    // would pass.
    const bool ownScheme = scheme == QLatin1String("quillmere") || (!bundle.isEmpty() && scheme.startsWith(bundle));
    const bool deepLink = url.host() == QLatin1String("join") && ownScheme;
    const QUrl web(inviteWebBaseUrl());
    QString basePath = web.path(QUrl::FullyDecoded);
    // With the slashes cut, a base path of "/" becomes empty and "/app/" becomes "/app", so adding
    // "/join/" never doubles a slash.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // The whole path must match, so a token deeper in another path of the same host is refused. A
    // port that is not written reads as -1 and equals only another unwritten one.
    const bool webLink = !web.host().isEmpty() && url.scheme() == web.scheme() &&
                         url.host().compare(web.host(), Qt::CaseInsensitive) == 0 && url.port() == web.port() &&
                         url.path(QUrl::FullyDecoded) == basePath + QStringLiteral("/join/") + *token;
    if (!deepLink && !webLink)
        return std::nullopt;
    return token;
}

} // namespace qm
