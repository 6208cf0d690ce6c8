// The storage bar and the sync status card: the two size formats, the bar's thresholds, the card's lines
// and the refetch of the storage figure when a run ends or the device comes back online.

#include "core/errors/app_exception.h"
#include "domain/entities/user_entity.h"
#include "core/services/connectivity_service.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/view_models/account/sync_storage_view_model.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QJsonObject>

#include "l10n/l10n.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qm::SyncStatusEntity;
using qm::SyncStorageViewModel;

class StatusOnlySyncRepository final : public qm::SyncRepository {
public:
    std::shared_ptr<qm::Watch<SyncStatusEntity>> status = qm::Watch<SyncStatusEntity>::of(SyncStatusEntity());
    QCoro::Task<void> triggerDifferentialSync() override { co_return; }
    QCoro::Task<void> triggerFullSync() override { co_return; }
    QCoro::Task<bool> pushLinkToRemoteIfOnline(QString) override { co_return false; }
    std::shared_ptr<qm::Watch<SyncStatusEntity>> watchSyncStatus() override { return status; }
    QCoro::Task<void> migrateGuestData(QString) override { co_return; }
    QCoro::Task<QList<qm::SyncConflictEntity>> getUnresolvedConflicts() override { co_return {}; }
    QCoro::Task<void> resolveConflict(QString, QString) override { co_return; }
};

class SyncStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        user.setId(QStringLiteral("user-1"));
        connectivity.reportTransport(true);
    }

    std::unique_ptr<SyncStorageViewModel> make() {
        SyncStorageViewModel::Services services;
        services.syncStatus = &syncStatus;
        services.connectivity = &connectivityState;
        services.currentUser = &user;
        services.storageUsage = [this]() -> QCoro::Task<QJsonObject> {
            ++usageCalls;
            if (usageFails)
                throw qm::NetworkException(QStringLiteral("offline"));
            QJsonObject answer = usage; // a copy: GCC 12 moves from a member named in co_return
            co_return answer;
        };
        services.fileCount = [this](QString userId) -> QCoro::Task<int> {
            countedFor << userId;
            co_return files;
        };
        services.triggerFullSync = [this] { ++fullSyncs; };
        services.clock = &clock;
        services.workspaceName = [](const QString& id) { return id == QLatin1String("w-9") ? QStringLiteral("Alpha") : QString(); };
        auto vm = std::make_unique<SyncStorageViewModel>(prompter, platform, std::move(services));
        return vm;
    }

    void setStatus(SyncStatusEntity::Fields fields) { repository.status->set(SyncStatusEntity(std::move(fields))); }

    qmtest::FakeClock clock;
    StatusOnlySyncRepository repository;
    std::optional<QString> userId = QStringLiteral("user-1");
    qm::SyncStatusState syncStatus{repository, [this] { return userId; }};
    qm::ConnectivityService connectivity{[]() -> QCoro::Task<bool> { co_return true; }};
    qm::ConnectivityState connectivityState{&connectivity};
    qm::CurrentUser user;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    QJsonObject usage{{"storage_used_bytes", 5242880}, {"storage_limit_bytes", 104857600}};
    bool usageFails = false;
    int usageCalls = 0;
    int files = 3;
    QStringList countedFor;
    int fullSyncs = 0;
};

TEST(StorageFormat, KilobytesMegabytesAndGigabytesWithAPoint) {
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
    EXPECT_EQ(SyncStorageViewModel::coerceStorageInt(QJsonValue(41.6)), 42);
    EXPECT_FALSE(SyncStorageViewModel::coerceStorageInt(QJsonValue(QStringLiteral("42"))));
    EXPECT_FALSE(SyncStorageViewModel::coerceStorageInt(QJsonValue()));
    EXPECT_FALSE(SyncStorageViewModel::coerceStorageInt(QJsonValue(QJsonValue::Undefined)));
}

TEST_F(SyncStorageTest, TheBarShowsTheServersFigureAndTheFileCount) {
    auto vm = make();
    qmtest::runTask(vm->refresh());
    EXPECT_EQ(vm->usageText(), QStringLiteral("5.0 MB / 100.0 MB"));
    EXPECT_EQ(vm->percentText(), QStringLiteral("5% used"));
    EXPECT_EQ(vm->fileCountText(), QStringLiteral("3 files"));
    EXPECT_EQ(countedFor.last(), QStringLiteral("user-1"));
    files = 1;
    qmtest::runTask(vm->refresh());
    EXPECT_EQ(vm->fileCountText(), QStringLiteral("1 file"));
}

TEST_F(SyncStorageTest, OfflineAGuestOrAFailureShowNothingOfAHundredMegabytes) {
    usage = QJsonObject{{"storage_used_bytes", "lots"}};
    auto vm = make();
    qmtest::runTask(vm->refresh());
    EXPECT_EQ(vm->usageText(), QStringLiteral("0.0 KB / 100.0 MB"));

    usage = QJsonObject{{"storage_used_bytes", 10}, {"storage_limit_bytes", 100}};
    usageFails = true;
    qmtest::runTask(vm->refresh());
    EXPECT_EQ(vm->usageText(), QStringLiteral("0.0 KB / 100.0 MB"));
    EXPECT_EQ(vm->percentText(), QStringLiteral("0% used"));

    usageFails = false;
    const int asked = usageCalls;
    connectivity.reportTransport(false);
    qmtest::runTask(vm->refresh());
    EXPECT_EQ(usageCalls, asked);
    // The quota is not known offline: the card says so instead of a made-up limit.
    EXPECT_EQ(vm->usageText(), QStringLiteral("\u2014"));
    EXPECT_EQ(vm->storageNote(), QStringLiteral("Storage use is not known while offline"));

    connectivity.reportTransport(true);
    user.setId(qm::kGuestUserId);
    qmtest::runTask(vm->refresh());
    EXPECT_EQ(usageCalls, asked + 1); // only the return of connectivity asked
    EXPECT_EQ(countedFor.last(), qm::kGuestUserId);
}

// Offline, the last known figure stays (never the 100 MB default) and the note says it is the last known.
TEST_F(SyncStorageTest, OfflineTheLastKnownFigureStaysWithItsNote) {
    usage = QJsonObject{{"storage_used_bytes", 536870912}, {"storage_limit_bytes", 1073741824}};
    auto vm = make();
    qmtest::runTask(vm->refresh());
    EXPECT_EQ(vm->usageText(), QStringLiteral("512.0 MB / 1.00 GB"));
    EXPECT_TRUE(vm->storageNote().isEmpty());
    connectivity.reportTransport(false);
    qmtest::runTask(vm->refresh());
    EXPECT_EQ(vm->usageText(), QStringLiteral("512.0 MB / 1.00 GB"));
    EXPECT_EQ(vm->percentText(), QStringLiteral("50% used"));
    EXPECT_EQ(vm->storageNote(), QStringLiteral("Offline \u2014 the last known figures"));
}

TEST(StorageFormat, NumbersFollowTheInterfaceLanguagesDecimalSign) {
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    const QString gigabytes = SyncStorageViewModel::formatBytes(1073741824);
    const QString kilobytes = SyncStorageViewModel::formatBytes(1048575);
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(gigabytes, QStringLiteral("1,00 GB"));
    EXPECT_EQ(kilobytes, QStringLiteral("1024,0 KB"));
}

// The card counts the open conflicts and leads to their screen; none, no line.
TEST_F(SyncStorageTest, TheCardCountsOpenConflictsAndOpensTheirScreen) {
    int open = 0;
    int opened = 0;
    SyncStorageViewModel::Services services;
    services.syncStatus = &syncStatus;
    services.connectivity = &connectivityState;
    services.currentUser = &user;
    services.clock = &clock;
    services.openConflictCount = [&open]() -> QCoro::Task<int> {
        const int count = open;
        co_return count;
    };
    services.openConflicts = [&opened] { ++opened; };
    SyncStorageViewModel vm(prompter, platform, std::move(services));
    qmtest::runTask(vm.refresh());
    EXPECT_EQ(vm.conflictCount(), 0);
    EXPECT_TRUE(vm.conflictText().isEmpty());

    open = 2;
    // A run that ends counts again.
    setStatus({.isSyncing = true});
    setStatus({.isSyncing = false, .lastSyncAt = clock.now()});
    ASSERT_TRUE(qmtest::waitFor([&] { return vm.conflictCount() == 2; }));
    EXPECT_EQ(vm.conflictText(), QStringLiteral("2 open conflicts"));
    vm.openConflicts();
    EXPECT_EQ(opened, 1);
}

TEST_F(SyncStorageTest, TheFigureIsFetchedAgainWhenARunEndsAndWhenTheDeviceComesBackOnline) {
    auto vm = make();
    ASSERT_TRUE(qmtest::waitFor([&] { return usageCalls == 1; }));
    setStatus({.isSyncing = true});
    EXPECT_EQ(usageCalls, 1);
    setStatus({.isSyncing = false, .lastSyncAt = clock.now()});
    ASSERT_TRUE(qmtest::waitFor([&] { return usageCalls == 2; }));

    connectivity.reportTransport(false);
    const int offline = usageCalls;
    connectivity.reportTransport(true);
    ASSERT_TRUE(qmtest::waitFor([&] { return usageCalls == offline + 1; }));
}

TEST_F(SyncStorageTest, TheCardTellsTheStateAndTheButtonRunsAFullSyncOnlyOnline) {
    auto vm = make();
    EXPECT_EQ(vm->statusText(), QStringLiteral("Online"));
    EXPECT_EQ(vm->historyText(), QStringLiteral("Never synced"));
    EXPECT_TRUE(vm->fullSyncText().isEmpty());
    vm->startFullSync();
    EXPECT_EQ(fullSyncs, 1);

    connectivity.reportTransport(false);
    EXPECT_EQ(vm->statusText(), QStringLiteral("Offline"));
    vm->startFullSync();
    EXPECT_EQ(fullSyncs, 1);

    setStatus({.isSyncing = true, .currentPhase = QStringLiteral("diff-links"), .progress = 0.4,
               .errorMessage = QStringLiteral("old failure")});
    EXPECT_EQ(vm->statusText(), QStringLiteral("Syncing…"));
    EXPECT_EQ(vm->phaseText(), QStringLiteral("Links"));
    EXPECT_DOUBLE_EQ(vm->progress(), 0.4);
    EXPECT_TRUE(vm->errorText().isEmpty()); // failures show only once the run ended

    // The step the engine reports is never shown by its internal name.
    const struct {
        const char* phase;
        const char* shown;
    } steps[] = {{"full-devices", "Devices"},    {"fallback-full-tags", "Tags"}, {"media-upload", nullptr},
                 {"preparing", ""},              {"delete-push", ""},            {"full-completed", ""},
                 {"some-new-step", "Other data"}};
    for (const auto& step : steps) {
        setStatus({.isSyncing = true, .currentPhase = QString::fromLatin1(step.phase), .progress = 0.5});
        if (step.shown)
            EXPECT_EQ(vm->phaseText(), QString::fromUtf8(step.shown)) << step.phase;
        EXPECT_FALSE(vm->phaseText().contains(QLatin1Char('-'))) << step.phase;
        EXPECT_FALSE(vm->phaseText().contains(QString::fromLatin1(step.phase))) << step.phase;
    }
}

TEST_F(SyncStorageTest, TheHistoryLineNamesTheKindOfTheLastRun) {
    auto vm = make();
    const QDateTime now = clock.now();
    setStatus({.lastSyncAt = now.addSecs(-300), .lastFullSyncAt = now.addSecs(-7200),
               .lastSyncKind = SyncStatusEntity::kKindDifferential});
    EXPECT_EQ(vm->historyText(), QStringLiteral("Last differential sync 5 minutes ago"));
    EXPECT_EQ(vm->fullSyncText(), QStringLiteral("Last full sync: 2 hours ago"));

    setStatus({.lastSyncAt = now.addSecs(-300), .lastFullSyncAt = now.addSecs(-300),
               .lastSyncKind = SyncStatusEntity::kKindFull});
    EXPECT_EQ(vm->historyText(), QStringLiteral("Last full sync 5 minutes ago"));
    EXPECT_TRUE(vm->fullSyncText().isEmpty());

    // In the interface language, as the locale phrases it.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    setStatus({.lastSyncAt = now.addSecs(-300), .lastFullSyncAt = now.addSecs(-3 * 86400),
               .lastSyncKind = SyncStatusEntity::kKindDifferential});
    const QString history = vm->historyText();
    const QString full = vm->fullSyncText();
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_TRUE(history.endsWith(QStringLiteral("vor 5 Minuten"))) << history.toStdString();
    EXPECT_TRUE(full.endsWith(QStringLiteral("vor 3 Tagen"))) << full.toStdString();
    setStatus({.lastSyncAt = now.addSecs(-20), .lastSyncKind = SyncStatusEntity::kKindFull});
    EXPECT_EQ(vm->historyText(), QStringLiteral("Last full sync now"));
}

TEST_F(SyncStorageTest, AFailedRunShowsItsMessageAndTheLabelsOfItsFailedPhases) {
    auto vm = make();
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
    auto vm = make();
    EXPECT_EQ(vm->sectionTitle(480), QStringLiteral("Multi-Device Synchronisation"));
    EXPECT_EQ(vm->sectionTitle(479), QStringLiteral("Multi-Device Sync"));
}

} // namespace
