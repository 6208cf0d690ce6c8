// The favicon loader against a loopback server: answers, failures, the disk cache and its week, and what
// the request carries.
#include "core/utils/favicon_cache.h"
#include "presentation/helpers/favicon_image_provider.h"
#include "presentation/helpers/favicon_loader.h"

#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

QByteArray pngBytes(QColor colour = Qt::red) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-route HTTP server on 127.0.0.1: it records each request line and answers with the scripted status
// and body, or not at all.
class FaviconServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool silent = false; // never answer
    };

    FaviconServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

    Answer answer;
    QStringList requests;

private:
    void serve(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        requests.append(QString::fromLatin1(buffer.left(buffer.indexOf("\r\n"))));
        if (answer.silent)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Length: " +
                              QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

class FaviconLoaderTest : public ::testing::Test {
protected:
    std::optional<QImage> load(qm::FaviconLoader& loader, const QString& domain, int pixels) {
        std::optional<QImage> result;
        loader.load(domain, pixels, [&](QImage image) { result = image; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
            return std::nullopt;
        return result;
    }
    QString cacheFile(const QString& domain, int pixels) {
        return qm::faviconCacheDir() + QLatin1Char('/') + qm::faviconCacheFileName(domain, pixels);
    }

    FaviconServer server;
};

TEST_F(FaviconLoaderTest, AFetchedIconIsShownCachedAndReadFromDiskNextTime) {
    server.answer.body = pngBytes();
    qm::FaviconLoader loader(server.base());
    const std::optional<QImage> first = load(loader, QStringLiteral("example.org"), 64);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isNull());
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.first(), QStringLiteral("GET /s2/favicons?domain=example.org&sz=64 HTTP/1.1"));
    EXPECT_TRUE(QFileInfo::exists(cacheFile(QStringLiteral("example.org"), 64)));

    const std::optional<QImage> second = load(loader, QStringLiteral("example.org"), 64);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isNull());
    EXPECT_EQ(server.requests.size(), 1); // from the disk
    // Another size is another request.
    ASSERT_TRUE(load(loader, QStringLiteral("example.org"), 32));
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(FaviconLoaderTest, TheDomainTravelsAsOneEncodedQueryValue) {
    server.answer.body = pngBytes();
    qm::FaviconLoader loader(server.base());
    ASSERT_TRUE(load(loader, QStringLiteral("evil.org&sz=1#x y"), 16));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.first(),
              QStringLiteral("GET /s2/favicons?domain=evil.org%26sz%3D1%23x%20y&sz=16 HTTP/1.1"));
}

TEST_F(FaviconLoaderTest, FailedAnswersShowNothingAndAreNotCached) {
    struct Case {
        const char* name;
        FaviconServer::Answer answer;
    };
    const Case cases[] = {
        {"server error", {500, pngBytes(), false}},
        {"empty body", {200, {}, false}},
        {"a web page instead of a picture", {200, "<html><body>nope</body></html>", false}},
    };
    for (const Case& c : cases) {
        server.answer = c.answer;
        server.requests.clear();
        qm::FaviconLoader loader(server.base());
        const QString domain = QStringLiteral("fail-") + QString::number(&c - cases) + QStringLiteral(".org");
        const std::optional<QImage> result = load(loader, domain, 32);
        ASSERT_TRUE(result) << c.name;
        EXPECT_TRUE(result->isNull()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(cacheFile(domain, 32))) << c.name;
        // A failure is not remembered: the next view asks again.
        ASSERT_TRUE(load(loader, domain, 32));
        EXPECT_EQ(server.requests.size(), 2) << c.name;
    }
}

TEST_F(FaviconLoaderTest, ASlowServiceRunsIntoTheLimit) {
    // The 8-second limit over a 9-second answer, at a tenth of the time.
    server.answer.silent = true;
    qm::FaviconLoader loader(server.base(), 800ms);
    std::optional<QImage> result;
    QElapsedTimer timer;
    timer.start();
    loader.load(QStringLiteral("slow.org"), 32, [&](QImage image) { result = image; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(result->isNull());
    EXPECT_GE(timer.elapsed(), 700);
}

TEST_F(FaviconLoaderTest, AnUnwritableCacheStillShowsTheIcon) {
    server.answer.body = pngBytes();
    // A file where the cache folder should be: no folder can be made there, whoever runs the test.
    const QString dir = qm::faviconCacheDir();
    ASSERT_TRUE(QDir(dir).removeRecursively());
    QFile blocker(dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qm::FaviconLoader loader(server.base());
    const std::optional<QImage> result = load(loader, QStringLiteral("readonly.org"), 32);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isNull());
    EXPECT_TRUE(QFileInfo(dir).isFile());
    // Without a cache every view asks the service again.
    ASSERT_TRUE(load(loader, QStringLiteral("readonly.org"), 32));
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(FaviconLoaderTest, ACachedIconExpiresAfterAWeek) {
    server.answer.body = pngBytes(Qt::blue);
    qm::FaviconLoader loader(server.base());
    ASSERT_TRUE(load(loader, QStringLiteral("week.org"), 32));
    ASSERT_EQ(server.requests.size(), 1);
    const QString path = cacheFile(QStringLiteral("week.org"), 32);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-6), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(load(loader, QStringLiteral("week.org"), 32));
    EXPECT_EQ(server.requests.size(), 1); // six days: still fresh
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-8), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(load(loader, QStringLiteral("week.org"), 32));
    EXPECT_EQ(server.requests.size(), 2); // stale: fetched again
}

TEST_F(FaviconLoaderTest, OneRequestIsInFlightPerDomainAndSize) {
    server.answer.body = pngBytes();
    qm::FaviconLoader loader(server.base());
    int answered = 0;
    int shown = 0;
    for (int i = 0; i < 3; ++i)
        loader.load(QStringLiteral("same.org"), 48, [&](QImage image) {
            ++answered;
            shown += image.isNull() ? 0 : 1;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 3; }, 5000));
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(FaviconLoaderTest, SizesAreKeptWithinTheServicesRange) {
    server.answer.body = pngBytes();
    qm::FaviconLoader loader(server.base());
    ASSERT_TRUE(load(loader, QStringLiteral("tiny.org"), 4));
    ASSERT_TRUE(load(loader, QStringLiteral("huge.org"), 900));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests.at(0).contains(QStringLiteral("sz=16 ")));
    EXPECT_TRUE(server.requests.at(1).contains(QStringLiteral("sz=256 ")));
}

// The engine asks for a site's icon on its image thread: an icon in the disk cache is read, decoded and
// cropped there and handed over without the window's thread, which may be busy drawing a scrolling list.
TEST_F(FaviconLoaderTest, ACachedIconIsShownWithoutTheWindowsThread) {
    qmtest::runTask(qm::faviconCacheWrite(QStringLiteral("cached.example.org"), 32, pngBytes(Qt::blue)));
    qm::FaviconLoader loader(server.base());
    qm::FaviconImageProvider provider(&loader);

    QImage shown;
    bool finished = false;
    std::unique_ptr<QThread> imageThread(QThread::create([&] {
        QQuickImageResponse* response =
            provider.requestImageResponse(QStringLiteral("cached.example.org"), QSize(32, 32));
        QEventLoop loop;
        QObject::connect(response, &QQuickImageResponse::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!finished)
            return; // left to the window's thread, which answers it later
        if (QQuickTextureFactory* factory = response->textureFactory()) {
            shown = factory->image();
            delete factory;
        }
        delete response;
    }));
    imageThread->start();
    // This thread, the window's, turns no events until the image thread is done.
    ASSERT_TRUE(imageThread->wait(10000));
    EXPECT_TRUE(finished) << "the cached icon waited for the window's thread";
    ASSERT_EQ(shown.size(), QSize(32, 32));
    EXPECT_EQ(QColor(shown.pixel(16, 16)), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0); // cropped to a circle
    EXPECT_TRUE(server.requests.isEmpty());
    // Whatever was left to the window's thread finishes now, before the provider and loader go.
    QTest::qWait(100);
}

TEST(FaviconImages, AreCroppedToACircle) {
    QImage square(40, 20, QImage::Format_ARGB32);
    square.fill(Qt::green);
    const QImage round = qm::circleCrop(square, 32);
    ASSERT_EQ(round.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(round.pixel(0, 0)), 0);       // a corner lies outside the circle
    EXPECT_EQ(qAlpha(round.pixel(16, 16)), 255);   // the centre is opaque
    EXPECT_TRUE(qm::circleCrop(QImage(), 32).isNull());
}

} // namespace
