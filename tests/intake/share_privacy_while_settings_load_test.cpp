// A share that starts the program arrives while the signed-in user's settings are still on their way from
// the server: the link takes the user's own privacy choice all the same, never the defaults.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "app/app_database_opener.h"
#include "core/storage/preference_store.h"
#include "domain/entities/user_settings_entity.h"
#include "fakes/backend/fake_fault.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/state/auth_migration_observer.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/share_event_host.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class SharePrivacyWhileSettingsLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        user = fx.addHostedUser(QStringLiteral("pia@example.com"), QStringLiteral("Pia Private"));
        ASSERT_TRUE(fx.signInHosted(user));
    }

    // Opens the application as a share starts it and shares `url` at once; the stored row, if any.
    std::optional<qm::LinkEntry> shareAtStart(const QString& url) {
        qm::AppContainer& container = fx.container();
        qmtest::runTask(container.database()->open());
        qm::ShareIntakeReactions& reactions = container.shareIntake();
        QSignalSpy snacks(&reactions, &qm::ShareIntakeReactions::snackRequested);
        reactions.start();
        fx.clock.advance(2s);
        host.send(QStringLiteral(R"([{"path":"%1","type":"url"}])").arg(url));
        if (!fx.until([&] { return !snacks.isEmpty(); }))
            return std::nullopt;
        const qm::SqlResult rows = qmtest::runTask(container.database()->appDatabase()->select(
            QStringLiteral("SELECT id FROM links WHERE url = ?"), {url}));
        if (rows.rowCount() != 1)
            return std::nullopt;
        return qmtest::runTask(
            container.database()->appDatabase()->linksDao().getLinkRowById(qm::sqlValueText(rows.at(0, 0))));
    }

    void keepDeviceCopy(bool linksPrivate) {
        qm::UserSettingsEntity::Fields fields;
        fields.userId = user;
        fields.defaultLinksPrivate = linksPrivate;
        fields.updatedAt = fx.clock.now();
        qm::UserSettingsLocalCopy(*fx.preferences).write(qm::UserSettingsEntity(fields));
    }

    const QString settingsRoute = qmtest::FakeApiBackend::key("GET", "/settings");
    qmtest::ContainerFixture fx;
    qmtest::ShareEventHost host{fx.messenger};
    QString user;
};

TEST_F(SharePrivacyWhileSettingsLoadTest, TheDeviceCopyDecidesWhileTheFetchHangs) {
    keepDeviceCopy(true);
    fx.api.scriptFaults(settingsRoute, {qmtest::FakeFault::hang()});
    const std::optional<qm::LinkEntry> row = shareAtStart(QStringLiteral("https://shared.example/hanging"));
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->isPrivate);
    EXPECT_EQ(row->userId, user);
}

// Without a copy on this device the capture waits for the server's answer before the row is written.
TEST_F(SharePrivacyWhileSettingsLoadTest, WithoutACopyTheCaptureWaitsForTheLoad) {
    fx.api.state().settings.insert(user, QJsonObject{{"user_id", user},
                                                     {"default_links_private", true},
                                                     {"updated_at", "2026-01-01T00:00:00.000Z"}});
    fx.api.scriptFaults(settingsRoute, {qmtest::FakeFault::delayed(300ms)});
    const std::optional<qm::LinkEntry> row = shareAtStart(QStringLiteral("https://shared.example/late"));
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->isPrivate);
}

} // namespace
