#pragma once

#include <QCoroTask>
#include <QString>

namespace qm {

// Makes scaled-down JPEG copies of large images for text recognition on the backend.
class ImageOptimizer {
public:
    ImageOptimizer() = delete;

    // Longest side of an optimised copy.
    static constexpr int kMaxSide = 1200;

    // The path of a new JPEG copy at most kMaxSide pixels on its longer (upright) side, or `path`
    // itself when the image is small enough or anything fails. Never throws; logs under "ImageOptimizer".
    // Decoding and encoding run on a worker thread.
    static QCoro::Task<QString> optimizeForOcr(QString path);

    // True for a path that names a copy made by optimizeForOcr.
    static bool isOptimizedCopy(const QString& path);
    // Deletes an optimised copy once its user is done with it; any other path is left alone.
    static void discardCopy(const QString& path);
};

} // namespace qm
