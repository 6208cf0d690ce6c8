#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qm {

class HostedHttp;

// The answer of a server function, whatever its status.
struct FunctionResponse {
    int status = 0;
    QByteArray body;
    QJsonValue data; // the body as JSON, null when it is none
};

// Server functions of the hosted backend: POST <project URL>/functions/v1/<name> with a JSON body, authorised
// by the current session (the anonymous key without one).
class HostedFunctionsClient {
public:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    HostedFunctionsClient(QUrl baseUrl, HostedHttp& http, TokenSource accessToken);

    // Any answer is returned (the caller judges the status); throws FunctionsClientException when the call
    // got no answer.
    QCoro::Task<FunctionResponse> invoke(QString name, QJsonObject body = {});

private:
    QUrl m_baseUrl;
    HostedHttp& m_http;
    TokenSource m_accessToken;
};

} // namespace qm
