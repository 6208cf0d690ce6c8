#pragma once

// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "app/log_capture.h"
#include "core/network/access_token_source.h"
#include "core/network/processing_api_client.h"
#include "data/processing/content_processing_service.h"
#include "data/processing/processing_environment.h"
#include "data/processing/processing_link_store.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/fake_category_repository.h"
#include "fakes/fake_tag_repository.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"

#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace proctest {

inline const QString kProcessRoute = QStringLiteral("POST /api/v1/process");

struct SeedLink {
    QString id = QStringLiteral("link-1");
    QString title = QStringLiteral("Original title");
    std::optional<QString> url = QStringLiteral("https://example.com/article");
    QString sourceType = QStringLiteral("website");
    QString state = QStringLiteral("pending");
    bool isPrivate = false;
    std::optional<QString> localMediaPath;
    std::optional<QString> description;
    std::optional<QString> userId; // the guest when unset
};

// A real database in the test's temporary folder, the fake API on loopback, and the processing service
// wired over both as the application wires it. Consent is granted unless a test says otherwise.
class ProcessingFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void seed(const SeedLink& link);
    // Seeds `link` under the id and returns the id.
    QString seedAs(const QString& id, SeedLink link = {});
    std::optional<qm::LinkEntry> row(const QString& id);
    qm::ProcessingEnvironment environment();
    qm::ContentProcessingService& service();
    bool process(const QString& id);
    QList<QJsonObject> processRequests() const { return server.state().processRequests; }
    int processCalls() const { return server.callCount(kProcessRoute); }

    qmtest::LogCapture log;
    qmtest::FakeClock clock;
    qmtest::FakeApiBackend server;
    std::unique_ptr<qm::AppDatabase> db;
    std::unique_ptr<qm::ProcessingLinkStore> store;
    std::unique_ptr<qm::ProcessingApiClient> client;
    qmtest::FakeTagRepository tags;
    qmtest::FakeCategoryRepository categories;

    bool consent = true;
    bool processPrivate = false;
    std::optional<QString> signedInUser;
    QSet<QString> lockedTitles;

private:
    std::unique_ptr<qm::ContentProcessingService> m_service;
};

} // namespace proctest
