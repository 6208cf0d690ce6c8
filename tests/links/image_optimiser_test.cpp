/*
 * Checks the preparation of images for text recognition: a picture whose longer side exceeds 1200
 * pixels is turned upright, scaled down and saved as a JPEG copy in the temporary folder. Smaller
 * or unreadable inputs come back as the same path, so callers can tell a copy by comparing paths.
 * The captured log confirms which way was taken. Copies stay until they are discarded, and a later
 * call removes those left behind for long.
 */
#include "core/utils/app_paths.h"
#include "core/utils/image_optimiser.h"

#include "log_capture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

using namespace qm;

namespace {

QString fixturePath(const QString& name) {
    return qmtest::tempRoot() + QLatin1Char('/') + name;
}

// PNG is the default because it is lossless, so the pixels the optimiser reads are exactly those
// drawn by the test.
QString writeImage(const QString& name, const QImage& image, const char* format = "png") {
    const QString path = fixturePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

QImage solid(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

// A JPEG whose stored pixels are turned by its EXIF orientation tag (6: rotate 90 degrees clockwise).
QByteArray jpegWithOrientation(const QImage& image, quint16 orientation) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image));
    // The explicit length is needed because the two zero bytes would otherwise end the string
    // early.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray::fromHex("4d4d002a00000008"         // big-endian TIFF header, IFD at 8
                                "0001"                     // one entry
                                "011200030000000100000000" // Orientation, SHORT, 1 value
                                "00000000");               // no further IFD
    // The orientation value starts after the 6-byte prefix, the 8-byte header, the 2-byte entry
    // count and 8 bytes of the entry (tag, type, count), at index 24. The header declares
    // big-endian, so the high byte comes first.
    exif[6 + 8 + 2 + 8] = char(orientation >> 8);
    exif[6 + 8 + 2 + 9] = char(orientation & 0xFF);
    QByteArray segment = QByteArray::fromHex("ffe1");
    // The segment length includes its own two bytes but not the marker: 32 bytes of data give 34.
    segment.append(char((exif.size() + 2) >> 8));
    segment.append(char((exif.size() + 2) & 0xFF));
    segment += exif;
    // The segment goes directly behind the two bytes that start every JPEG, ahead of everything
    // the writer produced.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

class ImageOptimizerTest : public ::testing::Test {
protected:
    linkstest::LogCapture log;
};

} // namespace

TEST_F(ImageOptimizerTest, ScalesTheLongerSideTo1200) {
    struct Case {
        QSize source;
        QSize target;
    };
    // The shorter side follows the ratio but never drops to 0: for 5000x2 it would be 2 * 1200 /
    // 5000 = 0.48, and becomes 1. For 1201x601 it is about 600.5, just below the half, and becomes
    // 600.
    const Case cases[] = {
        {{4000, 3000}, {1200, 900}}, {{3000, 4000}, {900, 1200}}, {{2000, 2000}, {1200, 1200}},
        {{1201, 601}, {1200, 600}},  {{1201, 1}, {1200, 1}},      {{5000, 2}, {1200, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.source.width()).arg(c.source.height()).toStdString());
        const QString source =
            writeImage(QStringLiteral("big.png"), solid(c.source.width(), c.source.height()));
        const QString copy = qmtest::runTask(ImageOptimizer::optimizeForOcr(source));
        ASSERT_NE(copy, source);
        QImageReader reader(copy);
        // The source is a PNG, so the format proves that the copy was encoded anew and not just
        // renamed.
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), c.target);
        EXPECT_EQ(QFileInfo(copy).absolutePath(), AppPaths::temporaryDir());
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("optimized_")));
    }
}

TEST_F(ImageOptimizerTest, LogsTheDownscaleAndItsResult) {
    const QString source = writeImage(QStringLiteral("photo.png"), solid(4000, 3000));
    qmtest::runTask(ImageOptimizer::optimizeForOcr(source));
    const QStringList lines = log.summary();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("ImageOptimizer|Downscaling image: 4000x3000 → 1200 x 900"));
    // Integer division, so the log is expected to show whole kilobytes, rounded down.
    const QString sourceKb = QString::number(QFileInfo(source).size() / 1024);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("ImageOptimizer|Optimization complete: ") + sourceKb +
                                    QStringLiteral("KB → ")))
        << lines[1].toStdString();
    // The sign is optional because the JPEG copy can be larger than a PNG of a single colour,
    // which compresses very well.
    EXPECT_TRUE(lines[1].contains(QRegularExpression(QStringLiteral("KB \\(-?\\d+\\.\\d% reduction\\)$"))));
}

TEST_F(ImageOptimizerTest, SmallImageComesBackUnchanged) {
    // A longer side of exactly 1200 is within the limit. The same path comes back and no copy is
    // made.
    const QString source = writeImage(QStringLiteral("small.png"), solid(1200, 900));
    EXPECT_EQ(qmtest::runTask(ImageOptimizer::optimizeForOcr(source)), source);
    EXPECT_EQ(log.summary(),
              QStringList{QStringLiteral("ImageOptimizer|Image within limits (1200x900), skipping resize")});
}

TEST_F(ImageOptimizerTest, UnreadableInputsComeBackUnchangedWithOneErrorLine) {
    QFile text(fixturePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not an image");
    text.close();
    const QString bomb = fixturePath(QStringLiteral("bomb.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QM_TEST_DATA_DIR "/decompression_bomb.png"), bomb));
    const QString missing = fixturePath(QStringLiteral("missing.png"));

    struct Case {
        QString path;
        QString line;
    };
    const Case cases[] = {
        {missing, QStringLiteral("!ImageOptimizer|Source file not found for optimization: ") + missing},
        {text.fileName(), QStringLiteral("!ImageOptimizer|Failed to decode image at ") + text.fileName()},
        {bomb, QStringLiteral("!ImageOptimizer|Failed to decode image at ") + bomb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Drops the lines of the previous round, so the comparison below proves that this input
        // logged exactly one line.
        log.lines.clear();
        EXPECT_EQ(qmtest::runTask(ImageOptimizer::optimizeForOcr(c.path)), c.path);
        EXPECT_EQ(log.summary(), QStringList{c.line});
    }
}

TEST_F(ImageOptimizerTest, TurnsByExifOrientationBeforeSizing) {
    // Stored 4000x3000 with the left half red; shown upright it is 3000x4000 with the top half red.
    QImage stored(4000, 3000, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    // The temporary painter ends with this statement, so the drawing is finished before the image
    // is encoded.
    QPainter(&stored).fillRect(0, 0, 2000, 3000, Qt::red);
    const QString source = fixturePath(QStringLiteral("rotated.jpg"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpegWithOrientation(stored, 6));
    file.close();

    const QString copy = qmtest::runTask(ImageOptimizer::optimizeForOcr(source));
    const QImage result(copy);
    ASSERT_EQ(result.size(), QSize(900, 1200));
    // The upper part must be red and the lower part blue; an unturned picture would have them side
    // by side. The thresholds leave room for the colour loss of JPEG.
    EXPECT_GT(qRed(result.pixel(450, 100)), 200);
    EXPECT_LT(qBlue(result.pixel(450, 100)), 60);
    EXPECT_GT(qBlue(result.pixel(450, 1100)), 200);
    // The log shows the upright size of 3000x4000, so the orientation was applied before the
    // target was worked out.
    EXPECT_EQ(log.summary().value(0),
              QStringLiteral("ImageOptimizer|Downscaling image: 3000x4000 → 900 x 1200"));
}

TEST_F(ImageOptimizerTest, SamplesNearestNeighbour) {
    // Alternating black and white columns: nearest sampling at x * 2 hits only black columns,
    // where any smoothing scaler would give grey.
    QImage stripes(2400, 1300, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString copy =
        qmtest::runTask(ImageOptimizer::optimizeForOcr(writeImage(QStringLiteral("stripes.png"), stripes)));
    const QImage result(copy);
    // The factor is exactly one half, 2400x1300 to 1200x650, so sampling falls on whole source
    // columns.
    ASSERT_EQ(result.size(), QSize(1200, 650));
    // Not compared with exactly 0, since JPEG changes pixel values slightly. A mix of black and
    // white would be far above 40.
    EXPECT_LT(qGray(result.pixel(600, 300)), 40);
}

TEST_F(ImageOptimizerTest, EveryCallMakesItsOwnCopyUntilDiscarded) {
    const QString source = writeImage(QStringLiteral("big.png"), solid(1600, 1600));
    const QString first = qmtest::runTask(ImageOptimizer::optimizeForOcr(source));
    const QString second = qmtest::runTask(ImageOptimizer::optimizeForOcr(source));
    // Two calls for one source must not share a file, or discarding one copy would take the other
    // from its user.
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));

    ImageOptimizer::discardCopy(first);
    ImageOptimizer::discardCopy(source); // not a copy: stays
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(source));
}

TEST_F(ImageOptimizerTest, AbandonedCopiesAreRemovedByTheNextCall) {
    const QString source = writeImage(QStringLiteral("big.png"), solid(1600, 1600));
    const QString old = qmtest::runTask(ImageOptimizer::optimizeForOcr(source));
    const QString recent = qmtest::runTask(ImageOptimizer::optimizeForOcr(source));
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Makes the first copy look two days old, while the second keeps the time of its creation.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
    file.close();
    // The clean-up is a side effect of this call, whose own result does not matter here. The aged
    // copy goes and the recent one stays, since it may still be in use.
    qmtest::runTask(ImageOptimizer::optimizeForOcr(source));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
}
