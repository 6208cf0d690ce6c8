#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace qm::host {

// Decodes UTF-8 with no repair: any invalid sequence (also overlong forms and surrogates) gives nullopt.
std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes);

// Decodes "%XX" escapes once, then the bytes as UTF-8, with no repair: a "%" that is not followed by two
// hexadecimal digits, or bytes that are not UTF-8, give nullopt. "+" is a plus sign, not a blank.
std::optional<QString> percentDecodeStrictly(QStringView text);

} // namespace qm::host
