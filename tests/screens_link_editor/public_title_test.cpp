// The editor's page-title fetch reaches only public hosts, and checks every redirect before following it.

#include "presentation/view_models/link_editor/public_page_title.h"
#include "support/run_task.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Checks the address filter on its own, then runs the title fetch against a real HTTP server on
// the loopback interface. The server counts the hits on its page, so a refused fetch is proved by
// the counter standing still as well as by the empty result. Tests that must get through to the
// server pass their own host check, since the default one refuses loopback.
TEST(PublicAddress, RefusesLocalAndPrivateRanges) {
    for (const char* address : {"127.0.0.1", "10.1.2.3", "172.16.5.5", "192.168.1.1", "169.254.169.254", "100.64.0.1",
                                "0.0.0.0", "::1", "fe80::1", "fd00::5", "::ffff:127.0.0.1", "::ffff:10.0.0.1",
                                "224.0.0.1"})
        EXPECT_FALSE(qm::isPublicAddress(QHostAddress(QString::fromLatin1(address)))) << address;
    for (const char* address : {"93.184.216.34", "8.8.8.8", "2606:4700::6810:85e5", "172.32.0.1"})
        EXPECT_TRUE(qm::isPublicAddress(QHostAddress(QString::fromLatin1(address)))) << address;
    EXPECT_FALSE(qmtest::runTask(qm::isPublicHost(QStringLiteral("127.0.0.1"))));
    EXPECT_FALSE(qmtest::runTask(qm::isPublicHost(QStringLiteral("localhost"))));
}

class PublicTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.route(QStringLiteral("/page"), [this] {
            ++pageHits;
            return QHttpServerResponse("text/html", "<html><head><title>Hello page</title></head></html>");
        });
        server.route(QStringLiteral("/hop"), [this] {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            // The target is the same server under the name localhost, so a host check can accept
            // the first hop and refuse the second. The port is read when the request arrives,
            // because the route is registered before listen() picks one.
            response.setHeader("Location", QStringLiteral("http://localhost:%1/page").arg(port).toUtf8());
            return response;
        });
        auto* tcp = new QTcpServer(&server);
        ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost, 0));
        server.bind(tcp);
        port = tcp->serverPort();
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromLatin1(path)); }

    QHttpServer server;
    quint16 port = 0;
    int pageHits = 0;
};

TEST_F(PublicTitleTest, ALoopbackAddressIsNeverRequested) {
    EXPECT_FALSE(qmtest::runTask(qm::fetchPublicPageTitle(url("/page"))).has_value());
    EXPECT_EQ(pageHits, 0);
}

TEST_F(PublicTitleTest, ARedirectToAHostThatIsNotAllowedIsNotFollowed) {
    qm::PublicTitleFetchOptions options;
    // The first hop's host is allowed here so that the redirect's check is what is tested.
    options.hostAllowed = [](QString host) -> QCoro::Task<bool> { co_return host == u"127.0.0.1"; };
    EXPECT_EQ(qmtest::runTask(qm::fetchPublicPageTitle(url("/page"), options)), QStringLiteral("Hello page"));
    EXPECT_EQ(pageHits, 1);
    EXPECT_FALSE(qmtest::runTask(qm::fetchPublicPageTitle(url("/hop"), options)).has_value());
    // Still 1, from the direct fetch above: the redirect's target was never requested.
    EXPECT_EQ(pageHits, 1);
}

} // namespace
