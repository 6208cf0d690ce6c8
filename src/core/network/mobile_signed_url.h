#pragma once

#include <QString>

class QJsonObject;

namespace qm {

// The short-lived download address of a stored media file. The answer's "expires_at" is not kept: the
// address is used at once.
class MobileSignedUrl {
public:
    // "signed_url" must be a string: anything else throws MalformedDataException.
    static MobileSignedUrl fromJson(const QJsonObject& json);

    const QString& signedUrl() const { return m_signedUrl; }

private:
    explicit MobileSignedUrl(QString signedUrl) : m_signedUrl(std::move(signedUrl)) {}

    QString m_signedUrl;
};

} // namespace qm
