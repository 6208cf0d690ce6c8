#include "presentation/helpers/favicon_image_provider.h"

#include "core/utils/app_paths.h"
#include "core/utils/favicon_cache.h"
#include "core/utils/media_file_resolver.h"
#include "presentation/helpers/favicon_loader.h"

#include <QCoroTask>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextureFactory>
#include <QThreadPool>
#include <QUrl>

#include <optional>

namespace qm {

namespace {

// The engine keeps a response until it has emitted finished(), so the loader may complete it from the UI
// thread; the picture is handed over under a mutex because the engine reads it on its own thread.
class FaviconResponse : public QQuickImageResponse {
public:
    void complete(const QImage& image) {
        {
            QMutexLocker lock(&m_mutex);
            m_image = image;
        }
        Q_EMIT finished();
    }
    QQuickTextureFactory* textureFactory() const override {
        QMutexLocker lock(&m_mutex);
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override {
        QMutexLocker lock(&m_mutex);
        return m_image.isNull() ? QStringLiteral("no favicon") : QString();
    }

private:
    mutable QMutex m_mutex;
    QImage m_image;
};

} // namespace

QImage circleCrop(const QImage& image, int edge) {
    if (image.isNull() || edge <= 0)
        return {};
    const QImage cover = image.scaled(edge, edge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage out(edge, edge, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, edge, edge));
    painter.setClipPath(circle);
    painter.drawImage(QPointF((edge - cover.width()) / 2.0, (edge - cover.height()) / 2.0), cover);
    painter.end();
    return out;
}

FaviconImageProvider::FaviconImageProvider(FaviconLoader* loader, Clock* clock) : m_loader(loader), m_clock(clock) {}

QQuickImageResponse* FaviconImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
    auto* response = new FaviconResponse;
    const QString domain = QUrl::fromPercentEncoding(id.toUtf8()).trimmed();
    const int pixels = qBound(FaviconLoader::kMinPixels,
                              requestedSize.width() > 0 ? requestedSize.width() : 32, FaviconLoader::kMaxPixels);
    // The engine asks on its image thread: a fresh copy in the disk cache is read, decoded and cropped right
    // here, so that a list scrolling through many sites leaves that work off the window's thread. The cache
    // read does no input or output that waits, so its task is complete at once.
    const std::optional<QByteArray> cached =
        domain.isEmpty() ? std::nullopt : QCoro::waitFor(faviconCacheRead(domain, pixels, m_clock));
    if (cached) {
        const QImage shown = circleCrop(QImage::fromData(*cached), pixels);
        if (!shown.isNull()) {
            // Finished once the engine has taken the response and listens to it.
            QMetaObject::invokeMethod(response, [response, shown] { response->complete(shown); },
                                      Qt::QueuedConnection);
            return response;
        }
    }
    // Otherwise the loader asks the service on the window's thread; the crop of its answer runs in the pool.
    FaviconLoader* loader = m_loader ? m_loader : &FaviconLoader::instance();
    QMetaObject::invokeMethod(
        loader,
        [loader, response, domain, pixels] {
            loader->load(domain, pixels, [response, pixels](QImage image) {
                QThreadPool::globalInstance()->start([response, pixels, image] {
                    // Without a favicon the picture is transparent, so the letter circle under it shows.
                    QImage shown = circleCrop(image, pixels);
                    if (shown.isNull()) {
                        shown = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
                        shown.fill(Qt::transparent);
                    }
                    response->complete(shown);
                });
            });
        },
        Qt::QueuedConnection);
    return response;
}

LinkMediaImageProvider::LinkMediaImageProvider(std::function<QString()> documentsDir)
    : QQuickImageProvider(QQuickImageProvider::Image, QQuickImageProvider::ForceAsynchronousImageLoading),
      m_documentsDir(std::move(documentsDir)) {}

QImage LinkMediaImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const int slash = id.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const bool round = id.left(slash) == QLatin1String("round");
    const QString stored = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    MediaFileResolver resolver(m_documentsDir ? m_documentsDir : std::function<QString()>(&AppPaths::documentsDir));
    // The resolver does no input or output of its own that waits, so its task is complete at once.
    const std::optional<ResolvedMedia> media = QCoro::waitFor(resolver.resolve(stored));
    if (!media)
        return {};
    QImageReader reader(media->filePath());
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && requestedSize.isValid() && !requestedSize.isEmpty()) {
        reader.setScaledSize(full.scaled(requestedSize, Qt::KeepAspectRatioByExpanding));
    } else if (full.isValid() && requestedSize.height() > 0) {
        reader.setScaledSize(QSize(qMax(1, full.width() * requestedSize.height() / qMax(1, full.height())),
                                   requestedSize.height()));
    } else if (full.isValid() && requestedSize.width() > 0) {
        reader.setScaledSize(QSize(requestedSize.width(),
                                   qMax(1, full.height() * requestedSize.width() / qMax(1, full.width()))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (round)
        image = circleCrop(image, qMax(requestedSize.width(), requestedSize.height()) > 0
                                      ? qMax(requestedSize.width(), requestedSize.height())
                                      : qMin(image.width(), image.height()));
    if (size)
        *size = image.size();
    return image;
}

} // namespace qm
