/*
 * Makes the verifier from system random bytes and derives the challenge from its text.
 */
#include "data/remote/hosted/pkce.h"

#include "core/utils/sha256.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <vector>

namespace qm {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
} // namespace

QString Pkce::randomText(int bytes) {
    // The generator fills whole 32-bit words, so the count rounds up: 5 bytes need (5 + 3) / 4 = 2
    // words, and the 3 surplus bytes are dropped.
    std::vector<quint32> words(std::size_t(bytes + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray raw(reinterpret_cast<const char*>(words.data()), bytes);
    return QString::fromLatin1(raw.toBase64(kBase64Url));
}

QString Pkce::challengeFor(const QString& verifier) {
    return QString::fromLatin1(Sha256::hash(verifier.toLatin1()).toBase64(kBase64Url));
}

Pkce Pkce::generate() {
    Pkce pkce;
    pkce.verifier = randomText(64);
    pkce.challenge = challengeFor(pkce.verifier);
    return pkce;
}

} // namespace qm
