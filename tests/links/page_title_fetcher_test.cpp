/*
 * Tests how a page title is found, from the check of the URL through the HTTP fetch to the search
 * in the HTML. The fetch tests talk to small servers on loopback: one serves stored pages and
 * redirects, one goes quiet after its first bytes, one sends single bytes on demand. Sockets run
 * in real time while the time limits run on a fake clock, so a test must wait for the network
 * event before it advances the clock. Failed fetches give null and one log line, which the tests
 * compare word for word.
 */
#include "core/utils/page_title_fetcher.h"
#include "core/utils/web_url_policy.h"

#include "log_capture.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// The bytes are UTF-8 but the page declares no charset, so it also serves as the case for the
// default decoding.
QByteArray page(const QString& head, const QString& body = {}) {
    return (QStringLiteral("<html><head>") + head + QStringLiteral("</head><body>") + body +
            QStringLiteral("</body></html>"))
        .toUtf8();
}

// A fake web site on loopback.
class FakeSite {
public:
    FakeSite() {
        // The handler looks the name up when the request arrives, so pages can be added after the
        // server has started listening.
        server.route(QStringLiteral("/page/<arg>"),
                     [this](const QString& name, const QHttpServerRequest& request) {
                         // Overwritten by every request to a page, including one that is answered
                         // with 404.
                         lastHeaders = request.headers();
                         const auto it = pages.constFind(name);
                         if (it == pages.cend())
                             return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
                         return QHttpServerResponse(it->first, it->second);
                     });
        // Counts down to the page "og": /redirect/4 leads over 3, 2, 1 and 0, which makes five
        // redirect answers, one more than the number in the path.
        server.route(QStringLiteral("/redirect/<arg>"), [this](int remaining) {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.setHeader("Location",
                               remaining > 0 ? url(QStringLiteral("/redirect/%1").arg(remaining - 1)).toUtf8()
                                             : url(QStringLiteral("/page/og")).toUtf8());
            return response;
        });
        // Port 0 lets the system pick a free port. url() gives usable addresses only after this
        // assignment.
        port = server.listen(QHostAddress::LocalHost, 0);
        add(QStringLiteral("og"), page(QStringLiteral("<meta property=\"og:title\" content=\"Open Graph\">"
                                                      "<title>Element</title>")));
    }
    // A name that is already present is replaced. The default type names no charset.
    void add(const QString& name, QByteArray body, QByteArray mime = "text/html") {
        // The type comes first in the pair and the body second, in the order the page route passes
        // them to the response.
        pages.insert(name, {std::move(mime), std::move(body)});
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1").arg(port) + path; }

    QHttpServer server;
    quint16 port = 0;
    QHash<QString, std::pair<QByteArray, QByteArray>> pages;
    QList<std::pair<QByteArray, QByteArray>> lastHeaders;
};

// Accepts connections, answers each with `head` (possibly nothing) and then keeps the socket open.
class StallingServer {
public:
    explicit StallingServer(QByteArray head) : m_head(std::move(head)) {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied here.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    requestReceived = true;
                    // The exchange empties m_head, so the answer goes out once for the whole
                    // server. A later read, on this or another connection, gets nothing, and with
                    // an empty head the client waits from the start.
                    if (!m_head.isEmpty())
                        socket->write(std::exchange(m_head, {}));
                });
                QObject::connect(socket, &QTcpSocket::disconnected, [this] { clientClosed = true; });
            }
        });
        server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()); }

    QTcpServer server;
    bool requestReceived = false;
    bool clientClosed = false;

private:
    QByteArray m_head;
};

// Sends a response head at once, then one more byte of body each time the test calls drip().
class DripServer {
public:
    DripServer() {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // The first connection that sends something becomes the client; further data
                    // on it and other connections get no answer.
                    if (m_client)
                        return;
                    m_client = socket;
                    // The announced length is far more than the test will send, so the response
                    // stays unfinished. The title is complete in these first bytes, which shows
                    // that finding a title does not by itself end the fetch.
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000000\r\n\r\n"
                        "<html><head><title>Drip</title></head><body>");
                });
            }
        });
        server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()); }
    bool hasClient() const { return m_client != nullptr; }
    // Needs a client, so callers wait for hasClient() first. The flush hands the byte to the
    // socket at once instead of leaving it to the event loop.
    void drip() {
        m_client->write("x");
        m_client->flush();
    }

    QTcpServer server;

private:
    QTcpSocket* m_client = nullptr;
};

// A fake clock that also counts the timers scheduled on it: each restart of a transfer limit shows that the
// fetch has taken in what arrived.
class CountingClock final : public Clock {
public:
    // Time comes from the inner clock, so a test moves it with fake.advance() and the limits of
    // the fetch follow.
    QDateTime now() const override { return fake.now(); }
    qint64 elapsedMs() const override { return fake.elapsedMs(); }
    TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> callback) override {
        ++scheduled;
        return fake.schedule(delay, std::move(callback)); // the handle cancels through the fake clock
    }

    qmtest::FakeClock fake;
    int scheduled = 0;

protected:
    // The handles given out belong to the inner clock, so cancelling and asking for pending timers
    // do not pass through these two overrides.
    void cancel(quint64) override {}
    bool isPending(quint64) const override { return false; }
};

// Bounded by time, not by rounds: a loaded machine can take a while to deliver the request.
// The callers check the condition themselves, so the result is theirs to ignore.
template <typename Predicate> bool processEventsUntil(Predicate done) {
    return QTest::qWaitFor(done, 10000);
}

} // namespace

TEST(WebUrlPolicy, AcceptsOnlyAbsoluteHttpUrlsWithHost) {
    struct Case {
        std::optional<QString> text;
        bool safe;
    };
    // Each refused text lacks one requirement: an http or https scheme, a scheme at all, a host,
    // or any text. Surrounding blanks and upper case are accepted.
    const Case cases[] = {
        {QStringLiteral("  HTTPS://Example.com/a  "), true},
        {QStringLiteral("http://example.com"), true},
        {QStringLiteral("ftp://example.com/file"), false},
        {QStringLiteral("mailto:someone@example.com"), false},
        {QStringLiteral("example.com/path"), false},
        {QStringLiteral("https:///path-only"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("   "), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<null>")).toStdString());
        EXPECT_EQ(isSafeWebUrl(c.text), c.safe);
    }
    // Parsing trims the text and puts scheme and host in lower case; the path is left as it is.
    EXPECT_EQ(tryParseWebUrl(QStringLiteral(" HTTPS://Example.com/a ")).value().toString(),
              QStringLiteral("https://example.com/a"));
}

// Runs the extraction on plain strings without any network. The expected title is null when
// nothing but blanks remains after decoding.
TEST(ExtractWebPageTitle, PrefersOpenGraphThenTitleElement) {
    struct Case {
        const char* name;
        QString html;
        std::optional<QString> title;
    };
    // The order of decoding shows in "&amp;lt;": the ampersand is replaced first, which leaves
    // "&lt;", and that then becomes "<". Decimal references are limited to valid code points:
    // 1114112 is one above the highest, U+10FFFF, so its text stays, as does a zero. 55357 and
    // 56832 are the two halves of a surrogate pair, yet each is replaced by U+FFFD by itself and
    // they are not joined.
    const Case cases[] = {
        {"og before element",
         QString::fromUtf8(page(QStringLiteral("<title>Element</title><meta property=\"og:title\" "
                                               "content=\"Graph\">"))),
         QStringLiteral("Graph")},
        {"content before property",
         QStringLiteral("<META content=\"Reversed\" data-x=\"1\" PROPERTY=\"og:title\">"),
         QStringLiteral("Reversed")},
        {"blank og falls back",
         QStringLiteral("<meta property=\"og:title\" content=\"   \"><title>Fallback</title>"),
         QStringLiteral("Fallback")},
        {"single quotes not recognised",
         QStringLiteral("<meta property='og:title' content='No'><title>Yes</title>"), QStringLiteral("Yes")},
        {"collapsed white space", QStringLiteral("<title>\n  Two   lines\n here </title>"),
         QStringLiteral("Two lines here")},
        {"amp", QStringLiteral("<title>Salt &amp; Pepper</title>"), QStringLiteral("Salt & Pepper")},
        {"escaped lt ends as lt", QStringLiteral("<title>a &amp;lt; b</title>"), QStringLiteral("a < b")},
        {"decimal reference", QStringLiteral("<title>A &#8212; B</title>"), QStringLiteral("A \u2014 B")},
        {"astral reference", QStringLiteral("<title>&#128512;</title>"),
         QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"lone surrogate references replaced", QStringLiteral("<title>a&#55357;b&#57343;</title>"),
         QStringLiteral("a\uFFFDb\uFFFD")},
        {"surrogate pair written as two references", QStringLiteral("<title>&#55357;&#56832;</title>"),
         QStringLiteral("\uFFFD\uFFFD")},
        {"zero reference kept", QStringLiteral("<title>A&#0;B</title>"), QStringLiteral("A&#0;B")},
        {"too large reference kept", QStringLiteral("<title>&#1114112;</title>"),
         QStringLiteral("&#1114112;")},
        {"hex and other names kept", QStringLiteral("<title>&#x41;&copy;</title>"),
         QStringLiteral("&#x41;&copy;")},
        {"entities of blanks only", QStringLiteral("<title>&nbsp; &nbsp;</title>"), std::nullopt},
        {"no title", QStringLiteral("<html><body>nothing</body></html>"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractWebPageTitle(c.html), c.title);
    }
}

TEST(FetchWebPageTitle, ReadsTitleWithTheFixedHeaders) {
    FakeSite site;
    // The page holds both an og:title and a title element, so the result also shows which one wins
    // after a real fetch.
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/page/og")))),
              QStringLiteral("Open Graph"));
    QHash<QByteArray, QByteArray> headers;
    // Header names are case-insensitive and may arrive in any spelling, so they are lowered before
    // the lookup.
    for (const auto& [name, value] : site.lastHeaders)
        headers.insert(name.toLower(), value);
    EXPECT_EQ(headers.value("user-agent"),
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
              "(KHTML, like Gecko) Quillmere/1.0");
    EXPECT_EQ(headers.value("accept"), "text/html,application/xhtml+xml");
}

// A request that was tried and failed would leave a log line, so the empty log is the sign that
// the text was turned away earlier.
TEST(FetchWebPageTitle, NoRequestForTextsThatAreNoWebUrl) {
    linkstest::LogCapture log;
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(QStringLiteral("ftp://127.0.0.1/x"))), std::nullopt);
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(std::nullopt)), std::nullopt);
    EXPECT_TRUE(log.lines.empty());
}

TEST(FetchWebPageTitle, FailingStatusGivesNullAndOneLogLine) {
    FakeSite site;
    linkstest::LogCapture log;
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/page/missing")))), std::nullopt);
    // The entry has no leading "!", so a failed fetch is logged as an ordinary line and not as an
    // error.
    EXPECT_EQ(log.summary(), QStringList{QStringLiteral(
                                 "WebPageTitle|Page title fetch failed: HttpException: HTTP status 404")});
}

TEST(FetchWebPageTitle, FollowsAtMostFiveRedirects) {
    FakeSite site;
    linkstest::LogCapture log;
    // Five redirects are followed: the answers of /redirect/4, 3, 2, 1 and 0, and then the page
    // itself.
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/redirect/4")))),
              QStringLiteral("Open Graph"));
    EXPECT_TRUE(log.lines.empty());
    // One more step makes six redirects, which is over the limit. The log was empty until here, so
    // the single line belongs to this fetch.
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/redirect/5")))), std::nullopt);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].message.startsWith(QStringLiteral("Page title fetch failed: NetworkException")));
}

TEST(FetchWebPageTitle, SearchesOnlyTheFirstCharactersOfThePage) {
    FakeSite site;
    const QString title = QStringLiteral("<title>Late</title>");
    // Builds a page whose closing title tag ends exactly at character `end`. The title takes 19
    // characters, so for 81920 it is preceded by 81901 fillers. Everything is ASCII, so characters
    // and bytes count alike, and the 5000 characters behind it make the page run past the limit in
    // both cases.
    const auto bodyEndingAt = [&](qsizetype end) {
        return (QString(end - title.size(), QLatin1Char('x')) + title + QString(5000, QLatin1Char('y')))
            .toUtf8();
    };
    site.add(QStringLiteral("inside"), bodyEndingAt(81920));
    // One character more pushes the final ">" of the title element out of the searched 81920
    // characters, so the element is no longer complete and there is no title.
    site.add(QStringLiteral("outside"), bodyEndingAt(81921));
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/page/inside")))),
              QStringLiteral("Late"));
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/page/outside")))), std::nullopt);
}

TEST(FetchWebPageTitle, StopsReadingAHugeBodyOnceItHasEnoughText) {
    // The server announces 200 MB and sends only the first 100 KB: a fetcher that waited for the
    // whole body would hang here, one that reads only what it may search returns at once.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 209715200\r\n\r\n";
    // The body alone has 100000 characters, more than the 81920 that are searched, so the fetch
    // has enough text although the response is far from complete.
    head += page(QStringLiteral("<title>Big page</title>"), QString(100000, QLatin1Char('z')));
    StallingServer server(head);
    // This clock stands still unless the guard moves it, so a slow machine cannot end the fetch by
    // a time-out.
    qmtest::FakeClock clock;
    QTimer guard; // only fires when the fetch hangs, and then ends it through its time-out
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { clock.advance(1min); });
    guard.start(30000);
    PageTitleFetchOptions options;
    options.clock = &clock;
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(server.url(), options)), QStringLiteral("Big page"));
    // A guard that is still running shows that the fetch returned by itself and was not ended by
    // the advanced clock.
    EXPECT_TRUE(guard.isActive());
}

TEST(FetchWebPageTitle, TimesOutWhenTheServerGoesQuiet) {
    StallingServer server({});
    qmtest::FakeClock clock;
    linkstest::LogCapture log;
    PageTitleFetchOptions options;
    options.clock = &clock;
    // The fetch starts with this call and goes on while events are processed, so the task can be
    // watched before its result is taken.
    auto task = fetchWebPageTitle(server.url(), options);
    // The clock may move only once the request has arrived; otherwise the time would pass before
    // the wait for an answer has begun.
    processEventsUntil([&] { return server.requestReceived; });
    ASSERT_TRUE(server.requestReceived);
    // One millisecond below the limit of 5 seconds nothing has been logged yet; the next
    // millisecond reaches it.
    clock.advance(4999ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.lines.empty());
    clock.advance(1ms);
    EXPECT_EQ(qmtest::runTask(std::move(task)), std::nullopt);
    EXPECT_EQ(log.summary(),
              QStringList{QStringLiteral(
                  "WebPageTitle|Page title fetch failed: NetworkException: Request timed out")});
}

TEST(FetchWebPageTitle, ASlowDripEndsAtTheOverallDeadline) {
    DripServer server;
    CountingClock clock;
    linkstest::LogCapture log;
    PageTitleFetchOptions options;
    options.clock = &clock;
    options.maxRedirects = 0;
    // The steps below are worked out for a limit of 10 seconds, so a changed default stops the
    // test here.
    ASSERT_EQ(options.overallTimeout(), 10s);
    auto task = fetchWebPageTitle(server.url(), options);
    processEventsUntil([&] { return server.hasClient(); });
    ASSERT_TRUE(server.hasClient());

    // A byte every 4 seconds never lets the 5-second receive limit run out; only the overall limit ends it.
    std::chrono::milliseconds elapsed{0};
    // Runs twice: from 0 to 4 s and from 4 to 8 s. A third step would reach 12 s, past the limit
    // of 10 s, so the loop ends with 2 s left.
    while (elapsed + 4s < options.overallTimeout()) {
        // The count is taken before the byte is sent, and the clock moves only after it has grown.
        // Advancing earlier would add 4 s to a receive limit that has not been restarted, and two
        // such steps exceed its 5 s.
        const int before = clock.scheduled;
        server.drip();
        processEventsUntil([&] { return clock.scheduled > before; });
        ASSERT_GT(clock.scheduled, before) << "the dripped byte never arrived";
        clock.fake.advance(4s);
        elapsed += 4s;
        QCoreApplication::processEvents();
        ASSERT_TRUE(log.lines.empty()) << "ended early after " << elapsed.count() << " ms";
    }
    server.drip();
    // The loop has used 8 s, so this adds the remaining 2 s and brings the clock to exactly 10 s.
    clock.fake.advance(options.overallTimeout() - elapsed);
    processEventsUntil([&] { return !log.lines.empty(); });
    EXPECT_EQ(log.summary(),
              QStringList{QStringLiteral(
                  "WebPageTitle|Page title fetch failed: NetworkException: Request timed out")});
    EXPECT_EQ(qmtest::runTask(std::move(task)), std::nullopt);
}

TEST(FetchWebPageTitle, DecodesByDeclaredCharset) {
    FakeSite site;
    const QString title = QStringLiteral("Caf\u00e9 \u20ac");
    // Neither this charset nor Shift_JIS is among the built-in QStringConverter encodings, so both
    // encoders depend on what the Qt build supports.
    QStringEncoder cp1252("windows-1252");
    // The accented letter and the euro sign are single bytes above 0x7F here and do not form valid
    // UTF-8, so the title comes out right only if the charset from the header is used. The encoder
    // returns a proxy, which the QByteArray conversion turns into bytes.
    site.add(QStringLiteral("header"), QByteArray("<title>") + QByteArray(cp1252(title)) + "</title>",
             "text/html; charset=windows-1252");
    QStringEncoder shiftJis("Shift_JIS");
    const QString japanese = QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30da\u30fc\u30b8");
    // The response type names no charset for this page, so the meta element inside the page has to
    // decide.
    site.add(QStringLiteral("meta"), QByteArray("<html><head><meta charset=\"Shift_JIS\"><title>") +
                                         QByteArray(shiftJis(japanese)) + "</title></head></html>");
    // With no declaration in the header or the page, the bytes are read as UTF-8.
    site.add(QStringLiteral("utf8"), page(QStringLiteral("<title>") + japanese + QStringLiteral("</title>")));
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/page/header")))), title);
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/page/meta")))), japanese);
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/page/utf8")))), japanese);
}

TEST(FetchWebPageTitle, EmptyBodyGivesNullWithoutLog) {
    FakeSite site;
    // The answer has status 200 and no body. A page without a title is a normal result, so unlike
    // the 404 case nothing is logged.
    site.add(QStringLiteral("empty"), {});
    linkstest::LogCapture log;
    EXPECT_EQ(qmtest::runTask(fetchWebPageTitle(site.url(QStringLiteral("/page/empty")))), std::nullopt);
    EXPECT_TRUE(log.lines.empty());
}
