#include "data/remote/hosted/hosted_http.h"

#include "core/utils/clock.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qm {

QUrl hostedUrl(const QUrl& base, const QString& path, const QueryParams& query) {
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    QStringList parts;
    for (const auto& [key, value] : query)
        parts.append(
            QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
    url.setQuery(parts.isEmpty() ? QString() : parts.join(QLatin1Char('&')));
    return url;
}

QJsonValue HostedHttpResponse::json() const {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue();
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue();
}

HostedHttp::HostedHttp(QString anonKey, Clock& clock, std::chrono::milliseconds timeout)
    : m_anonKey(std::move(anonKey)), m_clock(clock), m_timeout(timeout),
      m_manager(std::make_unique<QNetworkAccessManager>()) {}

HostedHttp::~HostedHttp() = default;

QCoro::Task<HostedHttpResponse> HostedHttp::send(HostedHttpRequest request) {
    QNetworkRequest networkRequest(request.url);
    networkRequest.setRawHeader("apikey", m_anonKey.toUtf8());
    if (!request.body.isEmpty())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto& [name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);
    // Redirects are answers here (the authorize address redirects to the browser's next page).
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);

    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(request.body);
    buffer->open(QIODevice::ReadOnly);
    const std::unique_ptr<QNetworkReply> reply(
        m_manager->sendCustomRequest(networkRequest, request.method, buffer.get()));
    QNetworkReply* const raw = reply.get();
    bool timedOut = false;
    const TimerHandle limit = m_clock.schedule(m_timeout, [raw, &timedOut] {
        timedOut = true;
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut)
        throw HostedTransportError(QStringLiteral("Request timed out"));
    if (!status.isValid()) {
        // errorString() may quote the address; the hosted-backend addresses carry no secrets in their query.
        throw HostedTransportError(raw->errorString());
    }
    HostedHttpResponse response;
    response.status = status.toInt();
    response.body = raw->readAll();
    co_return response;
}

} // namespace qm
