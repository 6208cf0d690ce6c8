// The storage bar and the sync status card over the application's container, its own account on the fake
// hosted backend and the fake API: the two size formats, the bar's thresholds, the card's lines and the
// refetch of the storage figure when a run ends or the device comes back online.

#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "app/router.h"
#include "app/routes/account_factories.h"
#include "core/services/connectivity_service.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/sync_status_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/watch.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/sync_actions.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "presentation/view_models/account/sync_storage_view_model.h"
#include "container_teardown.h"
#include "support/container_fixture.h"
#include "support/language_switch.h"
#include "support/run_task.h"

#include <QJsonObject>
#include <QLocale>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qm::SyncStatusEntity;
using qm::SyncStorageViewModel;
using qmtest::FakeApiBackend;
using qmtest::FakeFault;
using qmtest::FakeHttpResponse;
using qmtest::runTask;

// Checks the storage bar and sync card at two levels: the static format and threshold functions
// are called directly, while the card itself is taken from a profile page built on a running
// container. Requests are scripted and counted under these endpoint keys, the fake clock ages what
// the application has cached, and engine states are published on the status stream. The container
// works asynchronously, so the tests wait for a condition before they read what depends on it.
const QString kStorageUsage = FakeApiBackend::key("GET", QStringLiteral("/profile/storage-usage"));
const QString kLinks = FakeApiBackend::key("GET", QStringLiteral("/links"));
const QString kConflicts = FakeApiBackend::key("GET", QStringLiteral("/sync/conflicts"));

TEST(StorageFormat, KilobytesMegabytesAndGigabytesWithAPoint) {
    // Units step at powers of 1024, and the unit is chosen before rounding: 1048575 bytes is one
    // short of a megabyte, so it stays in kilobytes and rounds up to "1024.0 KB". Gigabytes carry
    // two decimals, the smaller units one.
    const QList<std::pair<qint64, QString>> cases = {
        {0, QStringLiteral("0.0 KB")},          {1048575, QStringLiteral("1024.0 KB")},
        {1048576, QStringLiteral("1.0 MB")},    {104857600, QStringLiteral("100.0 MB")},
        {1073741823, QStringLiteral("1024.0 MB")}, {1073741824, QStringLiteral("1.00 GB")},
        {1610612736, QStringLiteral("1.50 GB")}, {1536, QStringLiteral("1.5 KB")},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SyncStorageViewModel::formatBytes(bytes), text) << bytes;
}

TEST(StorageFormat, TheBarFillsToAClampedFractionWithStrictColourThresholds) {
    // The cases sit on both sides of each colour change: 0.91 is "error" but 0.90 still
    // "tertiary", 0.76 is "tertiary" but 0.75 still "primary". Use above the maximum clamps to
    // 1.0, and a zero or negative maximum gives an empty bar instead of a division.
    const struct {
        qint64 used, max;
        double fraction;
        const char* level;
    } cases[] = {
        {0, 104857600, 0.0, "primary"}, {95, 100, 0.95, "error"},  {91, 100, 0.91, "error"},
        {90, 100, 0.90, "tertiary"},    {80, 100, 0.80, "tertiary"}, {76, 100, 0.76, "tertiary"},
        {75, 100, 0.75, "primary"},     {150, 100, 1.0, "error"},  {10, 0, 0.0, "primary"},
        {10, -5, 0.0, "primary"},
    };
    for (const auto& c : cases) {
        const double fraction = SyncStorageViewModel::fractionOf(c.used, c.max);
        EXPECT_DOUBLE_EQ(fraction, c.fraction) << c.used << "/" << c.max;
        EXPECT_EQ(SyncStorageViewModel::barLevelOf(fraction), QString::fromLatin1(c.level)) << c.used << "/" << c.max;
    }
}

TEST(StorageFormat, OnlyNumbersCountAsStorageFigures) {
    EXPECT_EQ(SyncStorageViewModel::coerceStorageInt(QJsonValue(42)), 42);
    // A fractional number is rounded to the nearest integer, not cut off: 41.6 becomes 42.
    EXPECT_EQ(SyncStorageViewModel::coerceStorageInt(QJsonValue(41.6)), 42);
    // Text is not parsed even when it holds digits; null and undefined likewise count as no
    // figure.
    EXPECT_FALSE(SyncStorageViewModel::coerceStorageInt(QJsonValue(QStringLiteral("42"))));
    EXPECT_FALSE(SyncStorageViewModel::coerceStorageInt(QJsonValue()));
    EXPECT_FALSE(SyncStorageViewModel::coerceStorageInt(QJsonValue(QJsonValue::Undefined)));
}


// Holds a container with a signed-in hosted account, the fakes around it and the profile page that
// the card under test belongs to.
class SyncStorageTest : public ::testing::Test {
protected:
    // The order matters: the overrides are filled in before the container is first asked for, and
    // the database is open before the account observer and the router start. The last two waits
    // let the work set off by the sign-in finish, so a test does not mistake that first run for
    // its own. A failed ASSERT leaves SetUp at once, so the later steps never run on a half-built
    // state.
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        fx.overrides.prompter = &prompter;
        fx.overrides.platformActions = &platform;
        userId = fx.addHostedUser(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        fx.api.setStorageLimit(104857600);
        runTask(fx.container().database()->open());
        fx.container().authMigration().start();
        pages.follow(fx.container().router());
        fx.container().router().start();
        ASSERT_TRUE(fx.signInHosted(userId));
        ASSERT_TRUE(idle());
        ASSERT_TRUE(syncIdle());
    }

    // The overrides hold plain pointers to the prompter and the platform, which are declared after
    // the fixture and so destroyed before it. Ending the container here does it while both still
    // exist.
    void TearDown() override {
        pages.clear();
        qmtest::endContainer(fx);
    }

    bool idle() {
        return fx.until([&] { return fx.container().authMigration().isIdle(); });
    }
    bool syncIdle() {
        return fx.until([&] { return !fx.container().syncStatus().syncing(); });
    }

    // The card as the profile page holds it.
    SyncStorageViewModel* make() {
        // The returned card belongs to the page held in profile. A second make() replaces that
        // page, so a pointer from an earlier call must not be used afterwards. The cast yields
        // null if the page hands out another type.
        profile.reset(qm::AccountViewModels::makeProfile(fx.container(), QString()));
        return profile ? qobject_cast<SyncStorageViewModel*>(profile->syncStorage()) : nullptr;
    }

    // The server's next storage answer.
    void answerStorage(const QJsonObject& figures) {
        // The figures travel inside a "data" object, and the script holds one answer only, unlike
        // the sticky fault used for a lasting failure.
        fx.api.scriptFaults(kStorageUsage,
                            {FakeFault::respond(FakeHttpResponse::json(QJsonObject{{"data", figures}}))});
    }
    int usageCalls() const { return fx.api.callCount(kStorageUsage); }
    // The application keeps the server's figure for a minute: past that, the next read asks the server.
    void figureAged() { fx.clock.advance(61s); }

    // Reads the figures again to the end, moving the clock on while a retry waits on it.
    bool refreshed(SyncStorageViewModel& vm) {
        // The task is kept in a local so that its end can be polled; refresh() has already begun
        // to run by the time until() is entered.
        QCoro::Task<void> done = vm.refresh();
        return fx.until([&] { return done.isReady(); }, 10000);
    }

    // A stored file of the user, saved as the capture screens save one.
    void saveFile(const QString& owner) {
        qm::LinkEntity::Fields fields;
        // A fresh id makes each call store one more file instead of overwriting the last, which
        // the file count tests rely on.
        fields.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fields.userId = owner;
        // A guest's file has no workspace, while an account's file goes into its personal one.
        fields.workspaceId = owner == qm::kGuestUserId ? std::nullopt
                                                       : std::optional<QString>(fx.api.personalWorkspaceId(owner));
        const QString url = QStringLiteral("https://files.example/") + fields.id;
        fields.url = url;
        fields.title = url;
        fields.sourceType = QStringLiteral("image");
        fields.createdAt = fx.clock.now().toUTC();
        fields.updatedAt = fields.createdAt;
        fields.aiProcessingState = QStringLiteral("none");
        runTask(fx.container().linkRepository().saveLink(qm::LinkEntity(std::move(fields))));
    }

    // Publishes an engine status on the stream the card follows (the steps the engine reports, one by one).
    void setStatus(SyncStatusEntity::Fields fields) {
        // The whole status is replaced, not merged: a field the caller leaves out falls back to
        // its default, so an error from an earlier call does not linger.
        fx.container().syncStatus().watch()->set(SyncStatusEntity(std::move(fields)));
    }

    // The change reaches the card later than this call, so callers wait on vm->online() before
    // they check anything that depends on it.
    void goOffline() { fx.container().connectivityService().reportTransport(false); }
    void goOnline() { fx.container().connectivityService().reportTransport(true); }

    qmtest::ContainerFixture fx;
    qmtest::ShownPages pages;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    QString userId;
    std::unique_ptr<qm::ProfileViewModel> profile;
};


TEST_F(SyncStorageTest, TheBarShowsTheServersFigureAndTheFileCount) {
    saveFile(userId);
    // 5242880 bytes are 5 x 1048576, thus 5.0 MB, and 5% of the 104857600 byte limit.
    answerStorage(QJsonObject{{"storage_used_bytes", 5242880}, {"storage_limit_bytes", 104857600}});
    auto* vm = make();
    ASSERT_TRUE(vm);
    ASSERT_TRUE(refreshed(*vm));
    EXPECT_EQ(vm->usageText(), QStringLiteral("5.0 MB / 100.0 MB"));
    EXPECT_EQ(vm->percentText(), QStringLiteral("5% used"));
    EXPECT_EQ(vm->fileCountText(), QStringLiteral("1 file"));
    // The count is the signed-in user's: a guest's file is not theirs.
    saveFile(userId);
    saveFile(userId);
    // With the file saved at the start the user now has three; a count of four would mean the
    // guest's was included.
    saveFile(qm::kGuestUserId);
    ASSERT_TRUE(refreshed(*vm));
    EXPECT_EQ(vm->fileCountText(), QStringLiteral("3 files"));
}

TEST_F(SyncStorageTest, OfflineAGuestOrAFailureShowNothingOfAHundredMegabytes) {
    // The used figure is text, which coerceStorageInt() turns down, so the card shows 0.0 KB and
    // does not fail.
    answerStorage(QJsonObject{{"storage_used_bytes", "lots"}, {"storage_limit_bytes", 104857600}});
    auto* vm = make();
    ASSERT_TRUE(refreshed(*vm));
    EXPECT_EQ(vm->usageText(), QStringLiteral("0.0 KB / 100.0 MB"));
    EXPECT_EQ(usageCalls(), 1);

    // The server's limit becomes 100 bytes, which would print as 0.1 KB. If a server figure
    // slipped through the failure below, the expected "100.0 MB" would not match.
    fx.api.setStorageLimit(100);
    fx.api.setStickyFault(kStorageUsage, FakeFault::status(500));
    // Without this the figure kept from the first read would answer, and the failing endpoint
    // would never be asked.
    figureAged();
    ASSERT_TRUE(refreshed(*vm));
    // A failed request may be repeated, so only a lower bound on the calls is certain.
    EXPECT_GE(usageCalls(), 2);
    EXPECT_EQ(vm->usageText(), QStringLiteral("0.0 KB / 100.0 MB"));
    EXPECT_EQ(vm->percentText(), QStringLiteral("0% used"));

    // The endpoint answers again and the kept figure is out of date, so being offline is the one
    // thing left that can hold the next request back.
    fx.api.clearFaults(kStorageUsage);
    figureAged();
    const int asked = usageCalls();
    goOffline();
    ASSERT_TRUE(fx.until([&] { return !vm->online(); }));
    ASSERT_TRUE(refreshed(*vm));
    EXPECT_EQ(usageCalls(), asked);
    // The quota is not known offline: the card says so instead of a made-up limit.
    EXPECT_EQ(vm->usageText(), QStringLiteral("\u2014"));
    EXPECT_EQ(vm->storageNote(), QStringLiteral("Storage use is not known while offline"));

    goOnline();
    // No refresh() is called here: the return online has to set off the request by itself, and
    // exactly one.
    ASSERT_TRUE(fx.until([&] { return usageCalls() == asked + 1; }));

    // The guest has no figure on the server: nothing is asked.
    runTask(fx.hostedClient->auth().signOut());
    // Signing out also changes the account, so the observer has to settle before files are saved
    // for the guest.
    ASSERT_TRUE(idle());
    saveFile(qm::kGuestUserId);
    saveFile(qm::kGuestUserId);
    const int signedOut = usageCalls();
    figureAged();
    ASSERT_TRUE(refreshed(*vm));
    // A request sent late would still be caught by the count below; the short real wait gives it
    // time to show.
    QTest::qWait(50);
    EXPECT_EQ(usageCalls(), signedOut);
    EXPECT_EQ(vm->fileCountText(), QStringLiteral("2 files"));
}

// Offline, the last known figure stays (never the 100 MB default) and the note says it is the last known.
TEST_F(SyncStorageTest, OfflineTheLastKnownFigureStaysWithItsNote) {
    // 536870912 bytes are half of 1073741824, hence the 50%. Unlike the test above, a valid figure
    // has been read before the connection goes, so there is something to keep.
    answerStorage(QJsonObject{{"storage_used_bytes", 536870912}, {"storage_limit_bytes", 1073741824}});
    auto* vm = make();
    ASSERT_TRUE(refreshed(*vm));
    EXPECT_EQ(vm->usageText(), QStringLiteral("512.0 MB / 1.00 GB"));
    EXPECT_TRUE(vm->storageNote().isEmpty());
    goOffline();
    ASSERT_TRUE(fx.until([&] { return !vm->online(); }));
    ASSERT_TRUE(refreshed(*vm));
    EXPECT_EQ(vm->usageText(), QStringLiteral("512.0 MB / 1.00 GB"));
    EXPECT_EQ(vm->percentText(), QStringLiteral("50% used"));
    EXPECT_EQ(vm->storageNote(), QStringLiteral("Offline \u2014 the last known figures"));
}

TEST(StorageFormat, NumbersFollowTheInterfaceLanguagesDecimalSign) {
    // The locale is shared by the whole process. Both texts are taken first and English is
    // restored before the checks, so the tests that follow still find English.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    const QString gigabytes = SyncStorageViewModel::formatBytes(1073741824);
    const QString kilobytes = SyncStorageViewModel::formatBytes(1048575);
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(gigabytes, QStringLiteral("1,00 GB"));
    EXPECT_EQ(kilobytes, QStringLiteral("1024,0 KB"));
}


// The card counts the server's open conflicts and leads to their screen; none, no line.
TEST_F(SyncStorageTest, TheCardCountsOpenConflictsAndOpensTheirScreen) {
    // The start page must be reached first, so that the later change of location can only come
    // from openConflicts().
    ASSERT_TRUE(fx.until([&] { return fx.container().router().currentLocation() == QStringLiteral("/"); }));
    auto* vm = make();
    ASSERT_TRUE(refreshed(*vm));
    // The conflicts request can end apart from the storage refresh, so it is awaited on its own.
    // The pause then lets its answer reach the card, otherwise the zero below could be merely the
    // starting value.
    ASSERT_TRUE(fx.until([&] { return fx.api.callCount(kConflicts) >= 1; }));
    QTest::qWait(50);
    EXPECT_EQ(vm->conflictCount(), 0);
    EXPECT_TRUE(vm->conflictText().isEmpty());

    for (const char* id : {"conflict-1", "conflict-2"})
        fx.api.seedConflict(QJsonObject{{"id", id}, {"user_id", userId}, {"entity_type", "link"},
                                        {"entity_id", QStringLiteral("link-") + QLatin1String(id)}});
    // A run that ends counts again.
    fx.container().syncActions().startFullSync();
    ASSERT_TRUE(fx.until([&] { return vm->conflictCount() == 2; }));
    EXPECT_EQ(vm->conflictText(), QStringLiteral("2 open conflicts"));
    // Navigation is not immediate, so the new location is awaited; on failure the message shows
    // where the router stopped.
    vm->openConflicts();
    EXPECT_TRUE(fx.until([&] { return fx.container().router().currentLocation() == QStringLiteral("/sync/conflicts"); }))
        << fx.container().router().currentLocation().toStdString();
}

// The server's figure is kept for a minute, so a run's end is seen in the file count read with it.
TEST_F(SyncStorageTest, TheFiguresAreReadAgainWhenARunEndsAndWhenTheDeviceComesBackOnline) {
    auto* vm = make();
    ASSERT_TRUE(vm);
    ASSERT_TRUE(refreshed(*vm));
    EXPECT_EQ(vm->fileCountText(), QStringLiteral("0 files"));
    // Saving a file does not touch the card by itself: the count stays at 0 through the run and
    // moves to 1 only after its end.
    saveFile(userId);
    fx.container().syncActions().startFullSync();
    ASSERT_TRUE(fx.until([&] { return vm->syncing(); }));
    EXPECT_EQ(vm->fileCountText(), QStringLiteral("0 files"));
    ASSERT_TRUE(fx.until([&] { return !vm->syncing(); }));
    // The figures are read after the syncing flag falls, so the new count needs its own wait.
    ASSERT_TRUE(fx.until([&] { return vm->fileCountText() == QStringLiteral("1 file"); }));

    // The clock moves only while no run is active. Advancing it may set off timed work, so the
    // second wait and the pause let that settle before requests are counted; otherwise a stray
    // call could be taken for the one caused by coming back online.
    ASSERT_TRUE(syncIdle());
    figureAged();
    ASSERT_TRUE(syncIdle());
    QTest::qWait(50);
    goOffline();
    ASSERT_TRUE(fx.until([&] { return !vm->online(); }));
    const int offline = usageCalls();
    goOnline();
    // The kept figure is over a minute old, so this read has to reach the server and raises the
    // count by one.
    ASSERT_TRUE(fx.until([&] { return usageCalls() == offline + 1; }));
}

TEST_F(SyncStorageTest, TheCardTellsTheStateAndTheButtonRunsAFullSyncOnlyOnline) {
    auto* vm = make();
    ASSERT_TRUE(fx.until([&] { return vm->online(); }));
    EXPECT_EQ(vm->statusText(), QStringLiteral("Online"));
    // The fake clock stands still between advances. Without this step the new run could carry the
    // same time as the one at sign-in, and the comparison with "before" would fail.
    fx.clock.advance(10s);
    const QDateTime before = fx.container().syncStatus().lastSyncAt();
    vm->startFullSync();
    // The run is first seen to start, since the idle wait after it would otherwise succeed at
    // once.
    ASSERT_TRUE(fx.until([&] { return vm->syncing(); }));
    ASSERT_TRUE(syncIdle());
    ASSERT_TRUE(fx.until([&] { return !vm->fullSyncText().isEmpty() || !vm->historyText().isEmpty(); }));
    EXPECT_TRUE(vm->historyText().startsWith(QStringLiteral("Last full sync"))) << vm->historyText().toStdString();
    EXPECT_NE(fx.container().syncStatus().lastSyncAt(), before);

    goOffline();
    ASSERT_TRUE(fx.until([&] { return !vm->online(); }));
    EXPECT_EQ(vm->statusText(), QStringLiteral("Offline"));
    // The time of the last run and the number of link requests are noted while offline, so both
    // can prove that the button did nothing.
    const QDateTime last = fx.container().syncStatus().lastSyncAt();
    const int requests = fx.api.callCount(kLinks);
    vm->startFullSync();
    // There is no event to wait for when nothing should happen, so a fixed real pause leaves room
    // for a wrongly started run.
    QTest::qWait(100);
    EXPECT_FALSE(vm->syncing());
    EXPECT_EQ(fx.api.callCount(kLinks), requests);
    EXPECT_EQ(fx.container().syncStatus().lastSyncAt(), last);

    // The status carries an error and a running sync together, which lets the check below show
    // that the error stays hidden meanwhile.
    setStatus({.isSyncing = true, .currentPhase = QStringLiteral("diff-links"), .progress = 0.4,
               .errorMessage = QStringLiteral("old failure")});
    EXPECT_EQ(vm->statusText(), QStringLiteral("Syncing…"));
    EXPECT_EQ(vm->phaseText(), QStringLiteral("Links"));
    EXPECT_DOUBLE_EQ(vm->progress(), 0.4);
    EXPECT_TRUE(vm->errorText().isEmpty()); // failures show only once the run ended

    // The step the engine reports is never shown by its internal name.
    const struct {
        const char* phase;
        // A null pointer means that the exact wording is left open and only the two checks for
        // internal names apply. An empty string means that the step must show no text at all, and
        // an unknown step falls back to "Other data".
        const char* shown;
    } steps[] = {{"full-devices", "Devices"},    {"fallback-full-tags", "Tags"}, {"media-upload", nullptr},
                 {"preparing", ""},              {"delete-push", ""},            {"full-completed", ""},
                 {"some-new-step", "Other data"}};
    for (const auto& step : steps) {
        setStatus({.isSyncing = true, .currentPhase = QString::fromLatin1(step.phase), .progress = 0.5});
        if (step.shown)
            EXPECT_EQ(vm->phaseText(), QString::fromUtf8(step.shown)) << step.phase;
        // Engine names such as "media-upload" are hyphenated, so a hyphen in the text would give
        // away an untranslated step.
        EXPECT_FALSE(vm->phaseText().contains(QLatin1Char('-'))) << step.phase;
        EXPECT_FALSE(vm->phaseText().contains(QString::fromLatin1(step.phase))) << step.phase;
    }
}

TEST_F(SyncStorageTest, TheHistoryLineNamesTheKindOfTheLastRun) {
    auto* vm = make();
    // The ages are built from the fixture's clock, not the system's: 300 seconds back reads as 5
    // minutes, 7200 as 2 hours.
    const QDateTime now = fx.clock.now();
    setStatus({.lastSyncAt = now.addSecs(-300), .lastFullSyncAt = now.addSecs(-7200),
               .lastSyncKind = SyncStatusEntity::kKindDifferential});
    EXPECT_EQ(vm->historyText(), QStringLiteral("Last differential sync 5 minutes ago"));
    EXPECT_EQ(vm->fullSyncText(), QStringLiteral("Last full sync: 2 hours ago"));

    // When the last run was itself a full one, a separate full sync line would repeat the same
    // time, so it stays empty.
    setStatus({.lastSyncAt = now.addSecs(-300), .lastFullSyncAt = now.addSecs(-300),
               .lastSyncKind = SyncStatusEntity::kKindFull});
    EXPECT_EQ(vm->historyText(), QStringLiteral("Last full sync 5 minutes ago"));
    EXPECT_TRUE(vm->fullSyncText().isEmpty());

    // In the interface language, as the locale phrases it.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    setStatus({.lastSyncAt = now.addSecs(-300), .lastFullSyncAt = now.addSecs(-3 * 86400),
               .lastSyncKind = SyncStatusEntity::kKindDifferential});
    // Both lines are read while German is active and checked after English is back, so a failed
    // check cannot leave the wrong language behind.
    const QString history = vm->historyText();
    const QString full = vm->fullSyncText();
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_TRUE(history.endsWith(QStringLiteral("vor 5 Minuten"))) << history.toStdString();
    EXPECT_TRUE(full.endsWith(QStringLiteral("vor 3 Tagen"))) << full.toStdString();
    // 20 seconds is too short to count in minutes and reads as "now".
    setStatus({.lastSyncAt = now.addSecs(-20), .lastSyncKind = SyncStatusEntity::kKindFull});
    EXPECT_EQ(vm->historyText(), QStringLiteral("Last full sync now"));
}

TEST_F(SyncStorageTest, AFailedRunShowsItsMessageAndTheLabelsOfItsFailedPhases) {
    // The team is added after sign-in, so the account's list does not have it yet. The clock step
    // below outdates that list and the full run then gives the application a reason to load it
    // again.
    const QString team = fx.api.addTeam(userId, QStringLiteral("Alpha"), QStringLiteral("w-9"));
    // The team list the account knows is kept for half a minute.
    fx.clock.advance(31s);
    ASSERT_TRUE(syncIdle());
    fx.container().syncActions().startFullSync();
    // Seeing the run start matters: an idle check made too early would pass before the run had
    // begun.
    ASSERT_TRUE(fx.until([&] { return fx.container().syncStatus().syncing(); }));
    ASSERT_TRUE(syncIdle());
    auto* vm = make();
    // The team's name comes from the workspaces the account knows.
    ASSERT_TRUE(fx.until([&] {
        // The status is published again on each poll, so the label is worked out anew until the
        // team's name is known.
        setStatus({.errorMessage = QStringLiteral("Server unreachable"),
                   .syncFailedPhases = QStringList{QStringLiteral("workspace:") + team}});
        return vm->failedPhasesText() == QStringLiteral("Alpha");
    })) << vm->failedPhasesText().toStdString();
    // Eleven phases give ten labels: the second "links" is dropped and the rest keep their order.
    // The workspace that the account does not know gets a general name, and the unknown phase
    // reads "Other data".
    setStatus({.errorMessage = QStringLiteral("Server unreachable"),
               .syncFailedPhases = QStringList{QStringLiteral("links"), QStringLiteral("devices"),
                                               QStringLiteral("categories"), QStringLiteral("tags"),
                                               QStringLiteral("workspace:w-9"), QStringLiteral("links"),
                                               QStringLiteral("link_user_state"), QStringLiteral("media-upload"),
                                               QStringLiteral("media-download"), QStringLiteral("workspace:w-unknown"),
                                               QStringLiteral("something-new")}});
    EXPECT_FALSE(vm->errorText().isEmpty());
    EXPECT_FALSE(vm->errorText().contains(QStringLiteral("Exception"))) << vm->errorText().toStdString();
    // Every phase has a label, a workspace its name, and each label is named once.
    EXPECT_EQ(vm->failedPhasesText(), QStringLiteral("Links, Devices, Categories, Tags, Alpha, Read states, File "
                                                     "uploads, File downloads, A team workspace, Other data"));
}

TEST_F(SyncStorageTest, TheSectionTitleIsShortBelowFourHundredEightyPixels) {
    auto* vm = make();
    // The limit belongs to the long title: 480 still shows it, 479 is the first width with the
    // short one.
    EXPECT_EQ(vm->sectionTitle(480), QStringLiteral("Multi-Device Synchronisation"));
    EXPECT_EQ(vm->sectionTitle(479), QStringLiteral("Multi-Device Sync"));
}

// The account's language can arrive from the server while the page is shown: every figure and line of the card,
// and the page's own texts, read in the new language at once.
TEST_F(SyncStorageTest, AShownCardAndPageAreWordedAgainWhenTheInterfaceLanguageChanges) {
    saveFile(userId);
    saveFile(userId);
    answerStorage(QJsonObject{{"storage_used_bytes", 5242880}, {"storage_limit_bytes", 104857600}});
    auto* vm = make();
    ASSERT_TRUE(vm);
    ASSERT_TRUE(refreshed(*vm));
    ASSERT_TRUE(fx.until([&] { return vm->online(); }));
    const QDateTime now = fx.clock.now();
    // This one status feeds three of the properties checked below: the history line, the full sync
    // line and the error. The file count and the percentage come from the refresh above.
    setStatus({.lastSyncAt = now.addSecs(-300), .lastFullSyncAt = now.addSecs(-3 * 86400),
               .lastSyncKind = SyncStatusEntity::kKindDifferential,
               .errorMessage = QStringLiteral("NetworkException: Connection refused"),
               .syncFailedPhases = QStringList{QStringLiteral("links")}});
    // Fixing the English wording first rules out that the texts were already in another language
    // before the switch.
    ASSERT_EQ(vm->fileCountText(), QStringLiteral("2 files"));

    qmtest::InterfaceLanguage language;
    const QList<QVariant> german =
        qmtest::expectWordedAgain(*vm, {"fileCountText", "percentText", "historyText", "fullSyncText", "errorText"},
                                  language);
    // The values come back in the order of the names passed in, so index 0 is the file count and
    // index 3 the full sync line.
    EXPECT_EQ(german.at(0).toString(), qm::L10n::instance().current().profileStorageFileCount(2));
    EXPECT_TRUE(german.at(3).toString().endsWith(QStringLiteral("vor 3 Tagen"))) << german.at(3).toString().toStdString();

    // The page's title and the phrase the deletion asks to type.
    qmtest::expectWordedAgain(*profile, {"title", "deletePhrase"}, language, "it");
}

} // namespace
