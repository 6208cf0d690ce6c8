// What the import section says when an import fails, as the application wires it: over the container's own
// controller, its server import and the fake backend, in German. A refusal of the address is the person's
// to fix and reads as such; the server's refusals read by their kind, never by the server's own words.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_fault.h"
#include "fakes/watched_auth_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/links_export_import_controller.h"
#include "support/container_fixture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using Sentence = std::function<QString(const qm::AppLocalizations&)>;

// The tests share one path: SetUp signs a user in on the fake backend, a test gives the
// container's controller an address, importFails runs the import to its end, and shown reads the
// message left in the controller's state. That message is compared with the sentence the current
// German catalogue gives, so no translated text is written out here.
class LinksImportFailureTextTest : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");

    // The device id, personal workspace, consent and account are in place before the container is
    // first asked for, so the application starts with them. A failed ASSERT in SetUp keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_TRUE(env.listening());
        qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
        const QString token = env.api.addUserWithToken(kUser);
        const QString personal = env.api.personalWorkspaceId(kUser);
        env.storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                                {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
        env.preferences->setString(qm::AiConsentNotifier::kPrefsKey, QStringLiteral("granted"));
        env.useWatchedAccount(token);
        env.watchedAccount->signIn(kUser);
        container = &env.container();
        // The task is run to its end here, so the tests begin with an open database; the event
        // round after it lets already queued work run.
        qmtest::runTask(container->database()->open());
        QCoreApplication::processEvents();
    }

    void TearDown() override {
        env.dispose();
        // The catalogue belongs to the whole process, so a later test would otherwise start in
        // German.
        qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    }

    // Runs the import to its end, moving the clock on through a retried request's back-off; true when it
    // failed.
    bool importFails() {
        // A QCoro task starts running at the call, so the wait below need only keep the event loop
        // and the fake clock moving.
        QCoro::Task<std::optional<qm::LinksImportSummary>> run = container->linksExportImport().runImport();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The clock moves a second per poll and only while something waits on it. A pause
                // of 4 s thus ends after four polls instead of four real seconds.
                if (env.clock.pendingCount() > 0)
                    env.clock.advance(1s);
                return run.isReady();
            },
            60000));
        // A run still unfinished after 60 real seconds has already failed the expectation above;
        // handing it to runTask would mean waiting for it again.
        if (!run.isReady())
            return false;
        try {
            // The task is finished by now; running it brings out the exception it ended with. Any
            // exception type counts as a failed import.
            qmtest::runTask(std::move(run));
        } catch (...) {
            return true;
        }
        return false;
    }

    QString shown() const {
        // A state without a message reads as an empty string, so the tests can compare without
        // unpacking the optional.
        return container->linksExportImport().state().errorMessage.value_or(QString());
    }

    static qm::AppLocalizations const& german() { return qm::L10n::instance().current(); }

    qmtest::ContainerFixture env;
    qm::AppContainer* container = nullptr;
};

} // namespace

TEST_F(LinksImportFailureTextTest, AnAddressThatIsNotHttpsIsRefusedWithTheReason) {
    ASSERT_TRUE(container->currentUser().isAuthenticated());
    // The addresses cover a wrong scheme, no scheme at all, and blanks alone, which count as
    // empty. The expected text is a function, so it is looked up in the catalogue at the moment of
    // comparison.
    const struct {
        QString address;
        Sentence expected;
    } cases[] = {
        {QStringLiteral("http://example.test/export.json"),
         [](const qm::AppLocalizations& t) { return t.linksImportUrlNotHttps(); }},
        {QStringLiteral("example.test/export.json"),
         [](const qm::AppLocalizations& t) { return t.linksImportUrlNotAbsolute(); }},
        {QStringLiteral("   "), [](const qm::AppLocalizations& t) { return t.linksImportUrlEmpty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        container->linksExportImport().setImportUrl(c.address);
        EXPECT_TRUE(importFails());
        EXPECT_EQ(shown(), c.expected(german()));
        // The general sentence for invalid input must not stand in for the precise reason.
        EXPECT_NE(shown(), german().errorInvalid());
    }
    // Counted after all three cases: the refusal comes before any request is sent.
    EXPECT_EQ(env.api.callCount(qmtest::FakeApiBackend::key("POST", "/links/import")), 0);
}

TEST_F(LinksImportFailureTextTest, TheServersRefusalsReadByTheirKind) {
    const QString route = qmtest::FakeApiBackend::key("POST", "/links/import");
    const struct {
        const char* name;
        qmtest::FakeFault fault;
        Sentence expected;
    } cases[] = {
        {"rate limited", qmtest::FakeFault::envelope(429, QStringLiteral("rate_limited"), QStringLiteral("Slow down, friend")),
         [](const qm::AppLocalizations& t) { return t.errorTooManyRequests(); }},
        {"server failure", qmtest::FakeFault::envelope(503, QStringLiteral("unavailable"), QStringLiteral("Upstream gone")),
         [](const qm::AppLocalizations& t) { return t.errorServerStatus(QStringLiteral("503")); }},
        {"forbidden", qmtest::FakeFault::envelope(403, QStringLiteral("forbidden"), QStringLiteral("Not yours")),
         [](const qm::AppLocalizations& t) { return t.errorNotAllowed(); }},
        {"not found", qmtest::FakeFault::envelope(404, QStringLiteral("not_found"), QStringLiteral("No such file")),
         [](const qm::AppLocalizations& t) { return t.errorNotFound(); }},
        {"no answer in time", qmtest::FakeFault::hang(),
         [](const qm::AppLocalizations& t) { return t.errorTimeout(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The faults of the previous case are dropped first, so this round meets its own fault
        // alone.
        env.api.clearAllFaults();
        env.api.setStickyFault(route, c.fault);
        // An absolute https address gets past the address check, so the failure has to come from
        // the route.
        container->linksExportImport().setImportUrl(QStringLiteral("https://example.test/export.json"));
        EXPECT_TRUE(importFails());
        EXPECT_EQ(shown(), c.expected(german()));
        // The first four fragments come from the scripted server messages, the last two are
        // technical words. All six are looked for in every case, so a message left over from an
        // earlier case would show up too.
        for (const char* internal : {"Slow down", "Upstream", "Not yours", "No such", "Exception", "HTTP"})
            EXPECT_FALSE(shown().contains(QLatin1String(internal))) << shown().toStdString();
    }
    // Proves that requests did reach the route and the sentences were not produced before sending.
    EXPECT_GT(env.api.callCount(route), 0);
}
