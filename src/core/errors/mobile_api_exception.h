#pragma once

#include <QString>

#include <stdexcept>

namespace qm {

// A result of the mobile API that is not an error envelope, such as a read that found no record.
class MobileApiException : public std::runtime_error {
public:
    MobileApiException(QString message, int statusCode);

    const QString& message() const noexcept { return m_message; }
    int statusCode() const noexcept { return m_statusCode; }
    // "MobileApiException(<status>): <message>"
    QString toString() const;

private:
    QString m_message;
    int m_statusCode;
};

// A single-record read whose answer carried no record: "Resource not found", status 404.
class MobileApiNotFoundException : public MobileApiException {
public:
    MobileApiNotFoundException();
};

} // namespace qm
