#pragma once

#include <QString>

namespace qm {

// Proof key for code exchange with the S256 method: a random verifier kept by the application and the
// challenge sent to the authorize address.
struct Pkce {
    QString verifier;
    QString challenge;

    // A new verifier (86 characters of the unreserved alphabet) and its challenge.
    static Pkce generate();
    // The unpadded base64url SHA-256 digest of the verifier's ASCII bytes.
    static QString challengeFor(const QString& verifier);
    // Random unpadded base64url text from `bytes` random bytes.
    static QString randomText(int bytes);
};

} // namespace qm
