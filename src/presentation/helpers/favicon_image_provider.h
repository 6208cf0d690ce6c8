#pragma once

#include <QQuickAsyncImageProvider>
#include <QQuickImageProvider>

#include <functional>

class QImage;

namespace qm {

class Clock;
class FaviconLoader;

// "image://favicon/<percent-encoded domain>": the site's favicon through FaviconLoader, cropped to a circle
// at the requested size (16 to 256 pixels). A domain without a favicon gives an error, so the Image shows
// its fallback.
// A fresh copy in the favicon disk cache is read, decoded and cropped on the engine's image thread; only a
// miss goes to the loader (and the service) on the loader's thread.
class FaviconImageProvider : public QQuickAsyncImageProvider {
public:
    // `clock` dates the disk cache's copies (the system clock when null).
    explicit FaviconImageProvider(FaviconLoader* loader = nullptr, Clock* clock = nullptr);
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    FaviconLoader* m_loader;
    Clock* m_clock;
};

// "image://linkmedia/round/<encoded path>" and "image://linkmedia/full/<encoded path>": a link's stored
// picture, resolved inside the application's media and documents folders (any other path is refused) and
// decoded at the requested size, never at full resolution; "round" crops it to a circle.
class LinkMediaImageProvider : public QQuickImageProvider {
public:
    explicit LinkMediaImageProvider(std::function<QString()> documentsDir = {});
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::function<QString()> m_documentsDir;
};

// The picture cropped to cover a square of `edge` pixels and clipped to a circle.
QImage circleCrop(const QImage& image, int edge);

} // namespace qm
