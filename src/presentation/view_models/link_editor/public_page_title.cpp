/*
 * Downloads enough of a web page to read its title, and asks a host check about the typed address
 * and each redirect target before going on. fetchPublicPageTitle() runs one GET under limits on
 * time, size and redirects, then passes the body through decodeBody() to extractWebPageTitle().
 * The default check, isPublicHost(), resolves a name on a worker and applies isPublicAddress() to
 * the results. The reply's handlers write to locals of the coroutine, which waits for the reply to
 * finish before it reads them.
 */
#include "presentation/view_models/link_editor/public_page_title.h"

#include "core/utils/app_logger.h"
#include "core/utils/page_title_fetcher.h"
#include "core/utils/web_url_policy.h"
#include "core/utils/worker_call.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace qm {

namespace {

const QString kTag = QStringLiteral("LinkEditor");

bool inAny(const QHostAddress& address, std::initializer_list<const char*> subnets) {
    for (const char* subnet : subnets) {
        if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(subnet))))
            return true;
    }
    return false;
}

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    const qsizetype at = contentType.toLower().indexOf("charset=");
    // Lower-casing serves only the search, so the offset also fits the original. In `text/html;
    // charset="ISO-8859-1"; x=1` the key is at 11, the value is taken from 19, cut at the
    // semicolon and stripped of quotes. A charset the decoder does not know falls through to
    // UTF-8.
    if (at >= 0) {
        QByteArray charset = contentType.mid(at + 8).trimmed();
        const qsizetype end = charset.indexOf(';');
        if (end >= 0)
            charset = charset.left(end);
        charset.replace('"', "").replace('\'', "");
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// The addresses a host name resolves to; none when it does not resolve. Runs on a worker: the lookup's
// answer stays here, and only the addresses go back.
QList<QHostAddress> resolveAddresses(const QString& host) {
    // fromName() blocks its thread until the lookup ends, which is why isPublicHost() awaits it on
    // a worker.
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError)
        return {};
    return info.addresses();
}

} // namespace

bool isPublicAddress(const QHostAddress& given) {
    QHostAddress address = given;
    bool mapped = false;
    const quint32 v4 = given.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    if (address.isNull() || address.isLoopback() || address.isMulticast() || address.isLinkLocal() ||
        address.isBroadcast() || address.isSiteLocal() || address.isUniqueLocalUnicast())
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return !inAny(address, {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16",
                                "172.16.0.0/12", "192.0.0.0/24", "192.168.0.0/16", "198.18.0.0/15",
                                "224.0.0.0/3"});
    // 64:ff9b::/96 holds an IPv4 address in its last 32 bits: 64:ff9b::a00:1 stands for 10.0.0.1.
    return !inAny(address, {"::/128", "::1/128", "fc00::/7", "fe80::/10", "ff00::/8", "64:ff9b::/96"});
}

QCoro::Task<bool> isPublicHost(QString host) {
    QHostAddress literal;
    if (literal.setAddress(host))
        co_return isPublicAddress(literal);
    const QList<QHostAddress> addresses = co_await runOnWorker(&resolveAddresses, host);
    // A failed lookup gives an empty list, which the loop below would let through as public.
    if (addresses.isEmpty())
        co_return false;
    for (const QHostAddress& address : addresses) {
        if (!isPublicAddress(address))
            co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> fetchPublicPageTitle(std::optional<QString> address,
                                                         PublicTitleFetchOptions options) {
    const auto parsed = tryParseWebUrl(address);
    if (!parsed)
        co_return std::nullopt;
    const auto allowed = options.hostAllowed ? options.hostAllowed
                                             : std::function<QCoro::Task<bool>(QString)>(&isPublicHost);
    QUrl target = parsed->toQUrl();
    if (!co_await allowed(target.host())) {
        AppLogger::log(QStringLiteral("Page title not fetched: the address is not public"), kTag);
        co_return std::nullopt;
    }

    QNetworkAccessManager manager;
    // The unique_ptr below owns the reply, so the manager must not delete it as well.
    manager.setAutoDeleteReplies(false);
    QNetworkRequest request(target);
    request.setRawHeader("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Quillmere");
    request.setRawHeader("Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.8");
    // Every redirect waits for the host check below before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(options.maxRedirects);
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QNetworkReply* const raw = reply.get();

    QByteArray body;
    bool refused = false;
    bool full = false;
    const qsizetype maxBytes = options.maxBytes;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, &QNetworkReply::abort);
    // The time runs through redirects and their host checks until the reply finishes; the first
    // host check above is not counted.
    deadline.start(options.overallTimeout);
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, allowed, &refused](const QUrl& next) {
        const QPointer<QNetworkReply> guard(raw);
        const QString host = next.host();
        const bool web = next.scheme() == u"http" || next.scheme() == u"https";
        // Everything is passed as a parameter because a coroutine copies those into its own frame,
        // while lambda captures would end with the temporary lambda. After the await the reply may
        // be gone, so the guard is tested before the reply or the flag is touched.
        [](QPointer<QNetworkReply> reply, std::function<QCoro::Task<bool>(QString)> check, QString host,
           bool web, bool* refusedFlag) -> QCoro::Task<void> {
            // Another scheme is refused without a host check.
            const bool ok = web && co_await check(host);
            if (!reply)
                co_return;
            if (ok) {
                Q_EMIT reply->redirectAllowed();
            } else {
                *refusedFlag = true;
                // The flag is set first because abort() emits finished, which can resume the
                // waiting coroutine that reads it.
                reply->abort();
            }
        }(guard, allowed, host, web, &refused);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &body, &full, maxBytes] {
        if (full)
            return;
        // Reads only what still fits: with the default limit of 327680 bytes and 327000 held, at
        // most 680 more.
        body += raw->read(maxBytes - body.size());
        if (body.size() >= maxBytes) {
            full = true;
            // Queued, so the reply is not aborted inside its own readyRead signal.
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    // Waiting for a finished signal that has already been emitted would never end.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    deadline.stop();
    if (refused) {
        AppLogger::log(QStringLiteral("Page title not fetched: a redirect leads to an address that is not public"),
                       kTag);
        co_return std::nullopt;
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A full body is cut off by abort(), which leaves an error on the reply; that error does not
    // count as a failed fetch.
    if (!full && (raw->error() != QNetworkReply::NoError || status < 200 || status > 299)) {
        AppLogger::log(QStringLiteral("Page title fetch failed: ") + raw->errorString(), kTag);
        co_return std::nullopt;
    }
    // Takes bytes still buffered since the last readyRead, within the same limit.
    if (!full)
        body += raw->read(maxBytes - body.size());
    if (body.isEmpty())
        co_return std::nullopt;
    co_return extractWebPageTitle(decodeBody(body, raw->rawHeader("Content-Type")));
}

} // namespace qm
