/*
 * Answers requests for a site icon from the disk cache or, failing that, from the favicon service
 * over HTTP. load() joins a request to a fetch already under way for the same domain and size, or
 * registers a new entry in m_pending and hands it to start(). That coroutine tries the cache, then
 * the network, and ends in finish(), which removes the entry and runs its waiting callbacks,
 * unless the loader is destroyed on the way.
 */
#include "presentation/helpers/favicon_loader.h"

#include "core/config/app_environment.h"
#include "core/utils/favicon_cache.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

namespace qm {

namespace {
const QString kDefaultService = QStringLiteral("https://www.google.com");

QImage decode(const QByteArray& bytes) {
    QImage image;
    if (!bytes.isEmpty())
        image.loadFromData(bytes);
    return image;
}
} // namespace

struct FaviconLoader::Pending {
    QList<Done> waiting;
};

FaviconLoader::FaviconLoader(QUrl serviceBase, std::chrono::milliseconds limit, Clock* clock, QObject* parent)
    : QObject(parent), m_base(std::move(serviceBase)), m_limit(limit), m_clock(clock),
      m_network(new QNetworkAccessManager(this)) {
    // The service must never see cookies or follow to another scheme.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

FaviconLoader::~FaviconLoader() = default;

FaviconLoader& FaviconLoader::instance() {
    static FaviconLoader* loader = [] {
        QString base;
        try {
            base = AppEnvironment::instance().find(QStringLiteral("FAVICON_SERVICE_URL")).value_or(QString());
        } catch (...) {
            // No environment loaded (tools and benchmarks): the built-in service.
        }
        // An unset and an empty value both select the built-in service. The object is held by a
        // plain pointer and not deleted, so its destructor does not run at exit.
        return new FaviconLoader(QUrl(base.isEmpty() ? kDefaultService : base));
    }();
    return *loader;
}

QUrl FaviconLoader::requestUrl(const QString& domain, int pixels) const {
    QUrl url = m_base;
    url.setPath(QStringLiteral("/s2/favicons"));
    QUrlQuery query;
    // Encoded by hand so that "&", "=", "#" or spaces in a stored domain cannot add query keys.
    query.addQueryItem(QStringLiteral("domain"), QString::fromLatin1(QUrl::toPercentEncoding(domain)));
    query.addQueryItem(QStringLiteral("sz"), QString::number(pixels));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void FaviconLoader::load(const QString& domain, int pixels, Done done) {
    const int size = qBound(kMinPixels, pixels, kMaxPixels);
    const QString trimmed = domain.trimmed();
    if (trimmed.isEmpty()) {
        // An empty domain is answered before load() returns, without a cache read or a request.
        done(QImage());
        return;
    }
    // The size enters the key after clamping, so requests for 8 and 16 pixels of one domain share
    // a fetch, while 16 and 32 run apart.
    const QString key = trimmed + QLatin1Char('\n') + QString::number(size);
    if (auto it = m_pending.find(key); it != m_pending.end()) {
        (*it)->waiting.append(std::move(done));
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->waiting.append(std::move(done));
    // Must come before start(), which runs at once until its first real suspension and may already
    // reach finish() on a cache hit; finish() ignores a key it cannot find.
    m_pending.insert(key, pending);
    start(key, trimmed, size);
}

void FaviconLoader::start(QString key, QString domain, int pixels) {
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine frame while captures would die with the temporary lambda. The QPointer
    // turns null when the loader is destroyed during a wait.
    [](QPointer<FaviconLoader> self, QString key, QString domain, int pixels) -> QCoro::Task<void> {
        const std::optional<QByteArray> cached = co_await faviconCacheRead(domain, pixels, self ? self->m_clock : nullptr);
        if (!self)
            co_return;
        // A cached copy that does not decode counts as a miss, so the service is asked.
        if (cached && !decode(*cached).isNull()) {
            self->finish(key, *cached);
            co_return;
        }
        QNetworkRequest request(self->requestUrl(domain, pixels));
        request.setTransferTimeout(int(self->m_limit.count()));
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        ++self->m_requests;
        QNetworkReply* reply = self->m_network->get(request);
        co_await reply;
        reply->deleteLater();
        if (!self)
            co_return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll()
                                                                                          : QByteArray();
        if (!body.isEmpty() && !decode(body).isNull()) {
            co_await faviconCacheWrite(domain, pixels, body);
            if (!self)
                co_return;
            self->finish(key, body);
            co_return;
        }
        // Empty bytes decode to a null image, which is how the callers learn of a failure.
        self->finish(key, {});
    }(QPointer<FaviconLoader>(this), std::move(key), std::move(domain), pixels);
}

void FaviconLoader::finish(const QString& key, const QByteArray& bytes) {
    // Taken out before the callbacks run, so that a callback calling load() for the same key
    // starts a new fetch instead of joining this finished one.
    const std::shared_ptr<Pending> pending = m_pending.take(key);
    if (!pending)
        return;
    const QImage image = decode(bytes);
    for (const Done& done : pending->waiting)
        done(image);
}

} // namespace qm
