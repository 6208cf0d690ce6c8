#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace qm {

class Clock;

// Fetches site icons from the public favicon service ("/s2/favicons" with the query keys "domain" and "sz")
// and keeps them in the favicon disk cache for a week. The domain travels as an encoded query value; one
// request per (domain, size) is in flight at a time and every caller waiting for it gets its answer; only
// answers that decode as a picture are cached. Runs on the thread it lives on (the UI thread).
class FaviconLoader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRequestLimit{8000};
    static constexpr int kMinPixels = 16;
    static constexpr int kMaxPixels = 256;

    // The picture, or a null image when there is none (a failure is not cached; a later call tries again).
    using Done = std::function<void(QImage)>;

    // `serviceBase` is the favicon service's scheme and host ("https://host").
    FaviconLoader(QUrl serviceBase, std::chrono::milliseconds limit = kRequestLimit, Clock* clock = nullptr,
                  QObject* parent = nullptr);
    ~FaviconLoader() override;

    // The process's loader, over the service named by the environment value FAVICON_SERVICE_URL.
    static FaviconLoader& instance();

    // Loads the favicon of `domain` at `pixels` (clamped to 16..256): from the cache when a fresh copy is
    // there, else from the service. `done` runs once, on this object's thread.
    void load(const QString& domain, int pixels, Done done);
    // The request address for a domain and size (for tests and logs).
    QUrl requestUrl(const QString& domain, int pixels) const;
    // Number of requests sent to the service so far.
    int requestCount() const { return m_requests; }

private:
    struct Pending;
    void start(QString key, QString domain, int pixels);
    void finish(const QString& key, const QByteArray& bytes);

    QUrl m_base;
    std::chrono::milliseconds m_limit;
    Clock* m_clock;
    QNetworkAccessManager* m_network;
    QHash<QString, std::shared_ptr<Pending>> m_pending;
    int m_requests = 0;
};

} // namespace qm
