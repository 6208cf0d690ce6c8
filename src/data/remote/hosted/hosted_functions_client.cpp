#include "data/remote/hosted/hosted_functions_client.h"

#include "core/network/http_request.h"

#include "data/remote/hosted/hosted_errors.h"
#include "data/remote/hosted/hosted_http.h"

#include <QJsonDocument>

namespace qm {

HostedFunctionsClient::HostedFunctionsClient(QUrl baseUrl, HostedHttp& http, TokenSource accessToken)
    : m_baseUrl(std::move(baseUrl)), m_http(http), m_accessToken(std::move(accessToken)) {}

QCoro::Task<FunctionResponse> HostedFunctionsClient::invoke(QString name, QJsonObject body) {
    const std::optional<QString> token = co_await m_accessToken();
    HostedHttpRequest request;
    request.method = "POST";
    request.url =
        hostedUrl(m_baseUrl, QStringLiteral("/functions/v1/") + HttpRequest::encodePathSegment(name));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.headers.append({QByteArrayLiteral("Authorization"),
                            QByteArrayLiteral("Bearer ") + token.value_or(m_http.anonKey()).toUtf8()});
    HostedHttpResponse response;
    try {
        response = co_await m_http.send(std::move(request));
    } catch (const HostedTransportError& e) {
        throw FunctionsClientException(QStringLiteral("Server function \"%1\" could not be reached: %2")
                                           .arg(name, QString::fromUtf8(e.what())));
    }
    co_return FunctionResponse{response.status, response.body, response.json()};
}

} // namespace qm
