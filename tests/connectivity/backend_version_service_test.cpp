/*
 * Checks how the health address is built from a configured base and how the backend's version is
 * read from it. The fetch tests talk to a local fake server over HTTP, while the time limits run
 * on a fake clock. A missing version and a failed request both answer nothing, and the log tells
 * them apart.
 */
#include "core/services/backend_version_service.h"

#include "app/log_capture.h"
#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using qm::BackendVersionService;

namespace qmtest {
namespace {

TEST(BackendVersionServiceTest, HealthUrlCutsOneSlashAndOneApiRoot) {
    const struct {
        const char* base;
        const char* url;
    } cases[] = {
        {"https://api.example.com", "https://api.example.com/api/v1/health"},
        {"  https://api.example.com/  ", "https://api.example.com/api/v1/health"},
        {"https://api.example.com/api/v1", "https://api.example.com/api/v1/health"},
        {"https://api.example.com/api/v1/", "https://api.example.com/api/v1/health"},
        // Only one trailing "/" goes, unlike the connectivity probe's URL.
        {"https://api.example.com//", "https://api.example.com//api/v1/health"},
        {"https://api.example.com/api/v1/api/v1", "https://api.example.com/api/v1/api/v1/health"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(BackendVersionService::buildHealthUrl(QString::fromUtf8(c.base)), QString::fromUtf8(c.url));
    }
}

class BackendVersionFetchTest : public ::testing::Test {
protected:
    // The server has to listen before its base address is used to build the health URL.
    void SetUp() override { ASSERT_TRUE(api.listen()); }

    // Builds a new service for each call, so nothing carries over from one answer to the next.
    std::optional<QString> fetch() {
        BackendVersionService::Options options;
        options.clock = &clock;
        BackendVersionService service(BackendVersionService::buildHealthUrl(api.baseUrl().toString()), options);
        return runTask(service.fetchVersion());
    }

    FakeApiBackend api;
    FakeClock clock;
    LogCapture log;
};

TEST_F(BackendVersionFetchTest, AnswersTheVersionOfAHealthyBackend) {
    api.setHealthVersion(QStringLiteral("2.4.1"));
    EXPECT_EQ(fetch(), QStringLiteral("2.4.1"));
    EXPECT_TRUE(log.contains(QStringLiteral("Backend version: 2.4.1")));
}

TEST_F(BackendVersionFetchTest, AnswersNothingWithoutATextVersion) {
    // The version is absent, then a number instead of text, and last a proper text that is still
    // refused because the status is 201.
    const FakeHttpResponse answers[] = {
        FakeHttpResponse::json(QJsonObject{}),
        FakeHttpResponse::json(QJsonObject{{QStringLiteral("version"), 3}}),
        FakeHttpResponse::json(201, QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0")}}),
    };
    for (const FakeHttpResponse& answer : answers) {
        api.setStickyFault(FakeApiBackend::healthKey(), FakeFault::respond(answer));
        EXPECT_EQ(fetch(), std::nullopt);
    }
    EXPECT_EQ(log.count(QStringLiteral("Backend health check returned no version")), 3);
}

TEST_F(BackendVersionFetchTest, FailuresAreLoggedByTheirKindAndAnswerNothing) {
    api.setStickyFault(FakeApiBackend::healthKey(), FakeFault::status(503));
    EXPECT_EQ(fetch(), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to fetch backend version: badResponse")));

    api.setStickyFault(FakeApiBackend::healthKey(), FakeFault::hang());
    // Built by hand because fetch() waits for the result, and nobody could then advance the clock
    // to end the hanging request.
    BackendVersionService::Options options;
    options.clock = &clock;
    BackendVersionService service(BackendVersionService::buildHealthUrl(api.baseUrl().toString()), options);
    auto task = service.fetchVersion();
    // Waits in real time until the server holds the request. Advancing the fake clock earlier
    // could miss the limit that is meant to expire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.heldCount() > 0; }, 10000));
    clock.advance(5000ms);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to fetch backend version: receiveTimeout")));
}

} // namespace
} // namespace qmtest
