/*
 * Shrinks images with a side over kMaxSide into JPEG copies in the temporary folder and answers
 * with the path to use, which is the original path whenever no copy was made. optimizeForOcr first
 * sweeps out old copies, then has a worker thread run optimise, which does no logging and reports
 * what happened in an Outcome. Back in the coroutine, that Outcome decides both the log lines and
 * the returned path. Copies are tracked nowhere: the name prefix, the .jpg ending and the folder
 * are what the sweep and discardCopy recognise them by, so the three must stay in step.
 */
#include "core/utils/image_optimiser.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/worker_call.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>

#include <cmath>

namespace qm {

namespace {

const QString kTag = QStringLiteral("ImageOptimizer");
// Used when a copy is named, swept and recognised. After a change of prefix, copies already on
// disk would no longer be removed.
const QString kCopyPrefix = QStringLiteral("optimized_");
constexpr int kJpegQuality = 80;
// Copies older than this were abandoned (their user crashed or forgot them) and are removed.
constexpr qint64 kAbandonedCopyAgeSecs = 24 * 60 * 60;

// Which fields are filled depends on how far the work got: source once the image is decoded,
// target once a resize is needed, the byte counts after a successful write. A default QSize is
// invalid, so a valid target together with Failed means the failure came after decoding.
struct Outcome {
    enum class Kind { Missing, Undecodable, WithinLimits, Optimized, Failed };
    Kind kind = Kind::Failed;
    QSize source;
    QSize target;
    qint64 sourceBytes = 0;
    qint64 copyBytes = 0;
    QString copyPath;
    QString error;
};

// The other side scaled in proportion, rounded half away from zero, never below 1.
int scaledSide(int side, int otherSide) {
    // For a 4000 x 3000 image the shorter side becomes 3000 * 1200 / 4000 = 900.
    const long long rounded = std::llround(double(side) * ImageOptimizer::kMaxSide / double(otherSide));
    // A 5000 x 2 strip gives 0.48, which rounds to 0; an image with a side of 0 would be null.
    return int(std::max(1LL, rounded));
}

// Pins the longer side to kMaxSide; a square takes the second return and becomes 1200 x 1200. Call
// it only for images over the limit, since a smaller one would be enlarged.
QSize targetSize(QSize source) {
    if (source.height() < source.width())
        return {ImageOptimizer::kMaxSide, scaledSide(source.height(), source.width())};
    return {scaledSide(source.width(), source.height()), ImageOptimizer::kMaxSide};
}

// Nearest neighbour: target (x, y) takes source (x * Ws / Wt, y * Hs / Ht), divisions rounded down.
QImage resizeNearest(const QImage& source, QSize target) {
    // RGB32 stores one QRgb per pixel, which the scan line casts below rely on. JPEG has no alpha
    // channel to lose.
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    QImage out(target, QImage::Format_RGB32);
    // QImage signals a failed allocation with a null image, not an exception; the throw makes
    // optimise report Failed.
    if (out.isNull())
        throw std::runtime_error("Cannot allocate the resized image");
    // 64-bit, so that the products with x and y are not computed in int.
    const qint64 ws = src.width();
    const qint64 hs = src.height();
    for (int y = 0; y < target.height(); ++y) {
        // The row stays in range because y is below the target height: from 3000 rows to 900, the
        // last one reads 899 * 3000 / 900 = 2996.
        const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(int(y * hs / target.height())));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < target.width(); ++x)
            to[x] = from[x * ws / target.width()];
    }
    return out;
}

// Runs on the worker thread, so it works only on its arguments and on files, and turns standard
// exceptions into a Failed outcome.
Outcome optimise(const QString& path, const QString& copyDir) {
    Outcome outcome;
    if (!QFileInfo(path).isFile()) {
        outcome.kind = Outcome::Kind::Missing;
        return outcome;
    }
    try {
        QImageReader reader(path);
        // The file suffix is ignored, so a PNG named .jpg still decodes.
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true); // EXIF orientation: work on the image as it is meant to be seen
        const QSize declared = reader.size();
        // Refuse before allocating: a few compressed bytes can declare gigabytes of pixels.
        const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        // Counts 4 bytes per pixel. With a limit of 256 MB, 8192 x 8192 is exactly at the limit
        // and passes, and one more row is refused. When the header gives no size, the check is
        // skipped and read() decides.
        if (declared.isValid() && qint64(declared.width()) * declared.height() * 4 > limitBytes) {
            outcome.kind = Outcome::Kind::Undecodable;
            return outcome;
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            outcome.kind = Outcome::Kind::Undecodable;
            return outcome;
        }
        outcome.source = image.size();
        // Both sides must fit: 1200 x 1200 is left as it is, 1201 x 10 is resized. The size is the
        // one after the EXIF rotation.
        if (image.width() <= ImageOptimizer::kMaxSide && image.height() <= ImageOptimizer::kMaxSide) {
            outcome.kind = Outcome::Kind::WithinLimits;
            return outcome;
        }
        outcome.target = targetSize(image.size());
        const QImage resized = resizeNearest(image, outcome.target);

        // Stored in the outcome before anything is written, so that the catch block can find and
        // remove a partial file. The UUID keeps simultaneous calls from writing to the same name.
        outcome.copyPath = copyDir + QLatin1Char('/') + kCopyPrefix +
                           QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
        QImageWriter writer(outcome.copyPath, "jpeg");
        writer.setQuality(kJpegQuality);
        if (!writer.write(resized))
            throw std::runtime_error("Cannot write " + outcome.copyPath.toStdString() + ": " +
                                     writer.errorString().toStdString());
        outcome.sourceBytes = QFileInfo(path).size();
        outcome.copyBytes = QFileInfo(outcome.copyPath).size();
        outcome.kind = Outcome::Kind::Optimized;
    } catch (const std::exception& e) {
        // An unfinished copy is of no use to anyone.
        if (!outcome.copyPath.isEmpty())
            QFile::remove(outcome.copyPath);
        outcome.kind = Outcome::Kind::Failed;
        outcome.error = QString::fromUtf8(e.what());
    }
    return outcome;
}

QString sizeText(QSize size) {
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

void logDownscaling(const Outcome& outcome) {
    AppLogger::log(QStringLiteral("Downscaling image: ") + sizeText(outcome.source) + QStringLiteral(" → ") +
                       QString::number(outcome.target.width()) + QStringLiteral(" x ") +
                       QString::number(outcome.target.height()),
                   kTag);
}

// Younger copies are kept because another call may still be using them. Other files in the folder
// do not match the name pattern, and a file without a valid time counts as 0 seconds old and
// stays.
void discardAbandonedCopies(const QString& copyDir) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto entries = QDir(copyDir).entryInfoList({kCopyPrefix + QStringLiteral("*.jpg")}, QDir::Files);
    for (const QFileInfo& entry : entries) {
        if (entry.lastModified().secsTo(now) > kAbandonedCopyAgeSecs)
            QFile::remove(entry.filePath());
    }
}

} // namespace

QCoro::Task<QString> ImageOptimizer::optimizeForOcr(QString path) {
    const QString source = path;
    QString copyDir;
    try {
        copyDir = AppPaths::temporaryDir();
        discardAbandonedCopies(copyDir);
    } catch (const AppException&) {
        AppLogger::error(QStringLiteral("Image optimization failed"), kTag, {std::current_exception()});
        co_return source;
    }
    // Decoding, resizing and encoding touch no application state, so they may leave the UI thread.
    const Outcome outcome = co_await runOnWorker(&optimise, source, copyDir);
    // Four of the kinds return the original path; only Optimized leaves the switch.
    switch (outcome.kind) {
    case Outcome::Kind::Missing:
        AppLogger::error(QStringLiteral("Source file not found for optimization: ") + source, kTag);
        co_return source;
    case Outcome::Kind::Undecodable:
        AppLogger::error(QStringLiteral("Failed to decode image at ") + source, kTag);
        co_return source;
    case Outcome::Kind::WithinLimits:
        AppLogger::log(QStringLiteral("Image within limits (") + sizeText(outcome.source) +
                           QStringLiteral("), skipping resize"),
                       kTag);
        co_return source;
    case Outcome::Kind::Failed:
        // Without a target the failure came before the resize, and there are no sizes to report.
        if (outcome.target.isValid())
            logDownscaling(outcome);
        AppLogger::error(QStringLiteral("Image optimization failed"), kTag, {{}, outcome.error});
        co_return source;
    case Outcome::Kind::Optimized:
        break;
    }
    logDownscaling(outcome);
    // From 2,000,000 to 500,000 bytes is a reduction of 75.0; a copy larger than its source gives
    // a negative number.
    const double reduction = outcome.sourceBytes > 0
                                 ? (1.0 - double(outcome.copyBytes) / double(outcome.sourceBytes)) * 100.0
                                 : 0.0;
    AppLogger::log(QStringLiteral("Optimization complete: ") + QString::number(outcome.sourceBytes / 1024) +
                       QStringLiteral("KB → ") + QString::number(outcome.copyBytes / 1024) +
                       QStringLiteral("KB (") + QString::number(reduction, 'f', 1) +
                       QStringLiteral("% reduction)"),
                   kTag);
    co_return outcome.copyPath;
}

// Both the name and the folder must match, and a file in a subfolder does not count. Canonical
// paths make a folder reached through a symbolic link compare equal.
bool ImageOptimizer::isOptimizedCopy(const QString& path) {
    const QFileInfo info(path);
    if (!info.fileName().startsWith(kCopyPrefix) || !info.fileName().endsWith(QStringLiteral(".jpg")))
        return false;
    try {
        return QFileInfo(AppPaths::temporaryDir()).canonicalFilePath() == info.absoluteDir().canonicalPath();
    } catch (...) {
        // With the folder unknown the answer is no, so discardCopy deletes nothing.
        return false;
    }
}

// optimizeForOcr may have returned the caller's own file; the check lets callers pass its result
// here without telling the two cases apart.
void ImageOptimizer::discardCopy(const QString& path) {
    if (isOptimizedCopy(path))
        QFile::remove(path);
}

} // namespace qm
