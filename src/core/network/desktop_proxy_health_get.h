#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <chrono>

class QUrl;

namespace qm {

class Clock;

struct DesktopProxyHealthLimits {
    std::chrono::milliseconds connect{12000}; // until the request is sent
    std::chrono::milliseconds receive{12000}; // then until the whole answer has arrived
    Clock* clock = nullptr;                   // the system clock when null
    // "DIRECT" or "PROXY host:port": the route to take; empty: the application's proxy factory decides.
    QString route;
    // The most of the answer's body that is read; a longer answer fails the check.
    qint64 maxBodyBytes = 64 * 1024;
};

struct DesktopProxyHealthAnswer {
    int status = 0;
    QByteArray body;
};

// The proxy test's GET over its own QNetworkAccessManager, along the given route (else the application proxy
// factory, like every other client). Any status is an answer; a time-out throws HttpClientException
// connectionTimeout or receiveTimeout, a transport failure connectionError, a body above the limit
// NetworkException. The connection is closed in every case.
QCoro::Task<DesktopProxyHealthAnswer> desktopProxyHealthGet(QUrl url, DesktopProxyHealthLimits limits);

} // namespace qm
