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
};

struct DesktopProxyHealthAnswer {
    int status = 0;
    QByteArray body;
};

// The proxy test's GET over its own QNetworkAccessManager, which takes the application proxy factory like
// every other client. Any status is an answer; a time-out throws HttpClientException connectionTimeout or
// receiveTimeout, a transport failure connectionError. The connection is closed in every case.
QCoro::Task<DesktopProxyHealthAnswer> desktopProxyHealthGet(QUrl url, DesktopProxyHealthLimits limits);

} // namespace qm
