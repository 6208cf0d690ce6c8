/*
 * Performs the proxy test's GET as one coroutine that waits for the reply to finish. The body
 * limit and the two time limits don't throw where they strike: each sets a flag and queues an
 * abort, and the code after the wait turns the flag into the matching exception. Without a flag,
 * the HTTP status decides between an answer and a connection error.
 */
#include "core/network/desktop_proxy_health_get.h"

#include "core/errors/app_exception.h"
#include "core/errors/http_client_exception.h"
#include "core/network/desktop_proxy_settings.h"
#include "core/utils/clock.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <optional>

namespace qm {

QCoro::Task<DesktopProxyHealthAnswer> desktopProxyHealthGet(QUrl target, DesktopProxyHealthLimits bounds) {
    Clock& clock = bounds.clock ? *bounds.clock : Clock::system();

    QNetworkAccessManager manager;
    // A proxy set on the manager takes precedence over the application factory, so a route given
    // here also applies to loopback targets, which the factory sends direct.
    if (!bounds.route.isEmpty())
        manager.setProxy(networkProxyForDirective(bounds.route));
    QNetworkRequest request(target);
    // Declared after the manager, so the reply is destroyed first.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QNetworkReply* const raw = reply.get();

    // The body is read as it arrives, never more than the limit: a longer answer ends the request.
    QByteArray body;
    bool tooLarge = false;
    const qint64 maxBody = bounds.maxBodyBytes;
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&body, &tooLarge, raw, maxBody] {
        if (tooLarge)
            return;
        // Asks for one byte more than the limit leaves: with 65536 allowed, the buffer can reach
        // 65537, which proves the answer too long without reading the rest.
        body += raw->read(maxBody + 1 - body.size());
        if (body.size() > maxBody) {
            tooLarge = true;
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });

    std::optional<HttpClientException::Kind> timedOut;
    TimerHandle timer;
    // Aborting emits finished, which resumes this coroutine; queue it so that never happens inside a callback
    // of the reply or the clock that the coroutine's end destroys.
    const auto arm = [&timer, &timedOut, &clock, raw](std::chrono::milliseconds delay,
                                                      HttpClientException::Kind kind) {
        timer = clock.schedule(delay, [&timedOut, raw, kind] {
            timedOut = kind;
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        });
    };
    arm(bounds.connect, HttpClientException::Kind::connectionTimeout);
    QObject::connect(raw, &QNetworkReply::requestSent, raw,
                     [&] { arm(bounds.receive, HttpClientException::Kind::receiveTimeout); });

    // Waiting for a signal that has already fired would never resume.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    timer.cancel();

    // The flags come before the status: a reply aborted midway through its body may already have a
    // valid status and would otherwise pass as a complete answer.
    if (tooLarge)
        throw NetworkException(QStringLiteral("Health response was too large"));
    if (timedOut)
        throw HttpClientException(*timedOut, QStringLiteral("Health check timed out"));
    // No status means that no HTTP response came; a 404 or 500 has one and is returned as an
    // answer.
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw HttpClientException(HttpClientException::Kind::connectionError, raw->errorString());
    if (body.size() < maxBody)
        body += raw->read(maxBody + 1 - body.size());
    if (body.size() > maxBody)
        throw NetworkException(QStringLiteral("Health response was too large"));
    co_return DesktopProxyHealthAnswer{status.toInt(), body};
}

} // namespace qm
