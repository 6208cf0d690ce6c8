/*
 * Turns bytes and percent-escaped text into strings or refuses them whole. Percent decoding
 * collects raw bytes first and checks UTF-8 once at the end, because one character may span
 * several escapes: "%C3%A9" is a single "é".
 */
#include "host/strict_text.h"

#include "core/utils/uri_reference.h"

#include <QByteArray>
#include <QStringDecoder>

namespace qm::host {

std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end an error instead of a wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> percentDecodeStrictly(QStringView text) {
    const QByteArray raw = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // Both digits must exist: in "a%4" i is 1 and i + 2 equals the size 3, so it fails.
        if (i + 2 >= raw.size())
            return std::nullopt;
        const int high = hexDigitValue(raw.at(i + 1));
        const int low = hexDigitValue(raw.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decodeUtf8Strictly(bytes);
}

} // namespace qm::host
