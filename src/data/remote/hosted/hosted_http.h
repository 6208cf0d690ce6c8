#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qm {

class Clock;
class HttpPipeline;

using QueryParams = QList<QPair<QString, QString>>;

// `base` (the project URL) with `path` (already encoded, ids by HttpRequest::encodePathSegment) appended to
// its path and the query in the given order, each key and value percent-encoded.
QUrl hostedUrl(const QUrl& base, const QString& path, const QueryParams& query = {});

struct HostedHttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // sent as JSON when not empty
    // Unset: the client's receive limit.
    std::optional<std::chrono::milliseconds> receiveTimeout;
};

struct HostedHttpResponse {
    int status = 0;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status < 300; }
    // The body as JSON; null when it is empty or no JSON.
    QJsonValue json() const;
};

// The request got no answer; the message never carries the request's headers or body.
class HostedTransportError : public std::runtime_error {
public:
    explicit HostedTransportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The transport of the hosted-backend client over the application's HTTP pipeline: every request carries the
// "apikey" header, answers of any status come back as responses, and only a request without an answer
// throws HostedTransportError. The limits run on the injected clock.
class HostedHttp {
public:
    HostedHttp(QString anonKey, Clock& clock,
               std::chrono::milliseconds receiveTimeout = std::chrono::seconds(30));
    virtual ~HostedHttp();
    HostedHttp(const HostedHttp&) = delete;
    HostedHttp& operator=(const HostedHttp&) = delete;

    virtual QCoro::Task<HostedHttpResponse> send(HostedHttpRequest request);

    const QString& anonKey() const { return m_anonKey; }

private:
    QString m_anonKey;
    std::unique_ptr<HttpPipeline> m_pipeline;
};

} // namespace qm
