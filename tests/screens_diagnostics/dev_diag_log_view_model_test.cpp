// The diagnostics log viewer: filters and search over a full log, the batching of a burst of entries, the
// selection rules, and copy, export and clear with their failures.

#include "core/diagnostics/local_dev_diag_log.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/desktop_share_sheet.h"
#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/helpers/system_share.h"
#include "presentation/view_models/diagnostics/local_dev_diag_log_view_model.h"
#include "support/fake_clock.h"
#include "support/language_switch.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using qm::DevDiagCategory;
using qm::LocalDevDiagLogViewModel;

// A share sheet that reads the file it is handed while it exists, or refuses.
class RecordingShare final : public qm::OutboundSharePlatform {
public:
    QString path;
    QString text;
    QByteArray contents;
    // When set, the next share ends in an exception instead of a result.
    bool fails = false;

    // The file is read inside the call because the exporter deletes it once the sheet has
    // answered; a test that opened it later would find nothing. The exception is thrown within a
    // coroutine, so it reaches the caller when the task is awaited. value(0) gives an empty entry
    // for an empty list, where indexing would be invalid.
    QCoro::Task<qm::ShareSheetResult> shareFiles(QList<qm::SharedFile> files, QString caption) override {
        if (fails)
            throw std::runtime_error("no share sheet");
        path = files.value(0).path;
        text = caption;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            contents = file.readAll();
        co_return qm::ShareSheetResult::success;
    }
    QCoro::Task<void> saveFile(QByteArray, QString) override { co_return; }
};

// Lets a test write to a real log and watch it through the view model, while the prompter, the
// platform and the share sheet record what reaches the user. Entries take the path from the log
// through a batched update into the list model, so a test either flushes or waits before it reads
// rows that came in later.
class DevDiagLogViewModelTest : public ::testing::Test {
protected:
    // The log receives the clock's address. The clock is declared before it, so it is constructed
    // earlier and destroyed later than the log that uses it.
    DevDiagLogViewModelTest() : clock(QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC)) {
        qm::LocalDevDiagLog::Options options;
        options.clock = &clock;
        options.supportDir = qmtest::tempRoot() + "/support";
        options.enabled = [] { return true; };
        log = std::make_unique<qm::LocalDevDiagLog>(options);
    }

    // The view model refers to the fixture's log, clock and share sheet. Tests keep it in a local
    // variable, so it is gone before those members are.
    std::unique_ptr<LocalDevDiagLogViewModel> makeViewModel(bool enabled = true) {
        return std::make_unique<LocalDevDiagLogViewModel>(
            LocalDevDiagLogViewModel::Dependencies{*log, enabled, clock, share, qmtest::tempRoot() + "/exports"},
            prompter, platform);
    }

    QList<qint64> shownIds(LocalDevDiagLogViewModel& vm) {
        // New entries and filter changes may still be waiting for the next frame; flushing applies
        // them now, so the ids match the current filter.
        vm.flush();
        QList<qint64> ids;
        for (const qm::DevDiagEntry& entry : vm.entries()->entries())
            ids.append(entry.id);
        return ids;
    }

    qmtest::FakeClock clock;
    std::unique_ptr<qm::LocalDevDiagLog> log;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    RecordingShare share;
};

TEST_F(DevDiagLogViewModelTest, FiltersByCategoryAndQueryNewestFirst) {
    log->add(DevDiagCategory::Sync, "SyncEngine", "Pull started");                            // 1
    log->add(DevDiagCategory::Communication, "Http", "GET /links 200", QString("took 40 ms")); // 2
    log->add(DevDiagCategory::BackendError, "Http", "POST /sync 503", QString("Retry-After: 5"), true); // 3
    log->add(DevDiagCategory::Sync, "SyncEngine", "Push done", QString("3 links"));           // 4
    auto vm = makeViewModel();
    const QList<qint64> all = shownIds(*vm);
    ASSERT_EQ(all.size(), 4);
    // Ids grow as entries are added, so a falling order means that the latest comes first.
    EXPECT_GT(all.first(), all.last()) << "newest first";

    struct Case {
        const char* name;
        int category; // index of the chip, -1 for all
        QString search;
        qsizetype expected;
    };
    // Each expected count follows from the four entries above. "push" matches only "Push done",
    // which is a sync entry: with chip 2 it is found, with chip 1 nothing is left. "RETRY-after"
    // occurs only in one detail text, and "/sync 5" only in "POST /sync 503", matched as plain
    // characters.
    const Case cases[] = {
        {"all", -1, "", 4},
        {"blanks do not filter", -1, "   ", 4},
        {"sync chip", 2, "", 2},
        {"query in the tag, any case", -1, "syncengine", 2},
        {"query only in the detail", -1, "RETRY-after", 1},
        {"category and query both apply", 2, "push", 1},
        {"category and query exclude each other", 1, "push", 0},
        {"literal characters", -1, "/sync 5", 1},
    };
    for (const Case& c : cases) {
        // A chip outlives its case. Without this reset the sync chip of the third case would still
        // apply to the "RETRY-after" search and hide its only match.
        vm->chooseAll();
        if (c.category >= 0)
            vm->chooseCategory(c.category);
        vm->setSearchText(c.search);
        EXPECT_EQ(shownIds(*vm).size(), c.expected) << c.name;
    }
    // Choosing the chosen chip again clears the choice.
    vm->setSearchText("");
    vm->chooseCategory(2);
    vm->chooseCategory(2);
    EXPECT_EQ(vm->category(), -1);
    EXPECT_EQ(shownIds(*vm).size(), 4);
}

// An error's detail line shows its message, not the type name the log keeps; a status stays readable, and
// a detail that is no error text keeps its start.
TEST_F(DevDiagLogViewModelTest, AnErrorsDetailShowsItsMessageWithoutTheTypeName) {
    const struct {
        const char* stored;
        // The type name goes, along with a bracketed kind after it. A numeric status becomes "HTTP
        // 503", a null one disappears, and lines after the first are kept as they are. "Note:" and
        // "Retry-After:" look like prefixes too but name no error type, so they stay.
        const char* shown;
    } cases[] = {
        {"NetworkException: Connection refused", "Connection refused"},
        {"HttpClientException [connectionTimeout]: No answer from /links", "No answer from /links"},
        {"QuillmereApiException(503): Service unavailable [busy]", "HTTP 503: Service unavailable [busy]"},
        {"QuillmereApiException(null): Empty response body", "Empty response body"},
        {"DatabaseException: disk I/O error\n  at SyncEngine::run", "disk I/O error\n  at SyncEngine::run"},
        {"Retry-After: 5", "Retry-After: 5"},
        {"Note: kept as written", "Note: kept as written"},
        // A type with its fields and no message reads as the sync card's sentence.
        {"QuillmereApiException(status 503, code http_503)\nRetry-After: 5",
         "The server could not complete the request (error 503). Please try again later.\nRetry-After: 5"},
        {"NetworkException(code offline)", "No connection to the server. Check your internet connection and try again."},
    };
    for (const auto& c : cases)
        log->recordFromAppLogger(true, QStringLiteral("Sync failed"), QStringLiteral("SyncEngine"),
                                 QString::fromUtf8(c.stored), {});
    auto vm = makeViewModel();
    vm->flush();
    qm::DevDiagEntryListModel& rows = *vm->entries();
    // Stops the test on a wrong row count, since the loop below pairs rows and cases by index.
    ASSERT_EQ(rows.rowCount({}), static_cast<int>(std::size(cases)));
    for (int i = 0; i < rows.rowCount({}); ++i) {
        // Row 0 is the entry logged last, so with nine cases it pairs with cases[8] and row 8 with
        // cases[0].
        const auto& c = cases[std::size(cases) - 1 - i]; // newest first
        EXPECT_EQ(rows.data(rows.index(i), qm::DevDiagEntryListModel::DetailRole).toString(),
                  QString::fromUtf8(c.shown))
            << c.stored;
    }
}

// The account's language can arrive while the log is shown: a mapped error's sentence reads in the new
// language, and the rows say so to the list.
TEST_F(DevDiagLogViewModelTest, AMappedErrorIsWordedAgainWhenTheInterfaceLanguageChanges) {
    log->recordFromAppLogger(true, QStringLiteral("Sync failed"), QStringLiteral("SyncEngine"),
                             QStringLiteral("NetworkException(code offline)"), {});
    auto vm = makeViewModel();
    vm->flush();
    qm::DevDiagEntryListModel& rows = *vm->entries();
    ASSERT_EQ(rows.rowCount({}), 1);
    // Asks the model anew on each call, so the same lambda gives the wording before and after the
    // switch.
    const auto detail = [&] { return rows.data(rows.index(0), qm::DevDiagEntryListModel::DetailRole).toString(); };
    ASSERT_EQ(detail(), qm::L10n::instance().current().errorNoConnection());
    // The spy has to be connected before the language changes, or the signal would be missed.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    qmtest::InterfaceLanguage language;
    language.switchTo("de");
    ASSERT_GE(changed.count(), 1);
    // The third argument of dataChanged lists the changed roles. Qt takes an empty list to mean
    // that all roles may have changed, so both forms are accepted.
    const QList<int> roles = changed.last().at(2).value<QList<int>>();
    EXPECT_TRUE(roles.isEmpty() || roles.contains(qm::DevDiagEntryListModel::DetailRole));
    EXPECT_EQ(detail(), qm::L10n::instance().current().errorNoConnection());
}

TEST_F(DevDiagLogViewModelTest, AFullLogFiltersQuicklyAndABurstIsOneUpdateThatKeepsThePlace) {
    // The log is filled to its limit, with two categories in turn, so the chip and the search each
    // have real work to do.
    for (int i = 0; i < qm::LocalDevDiagLog::maxEntries; ++i)
        log->add(i % 2 ? DevDiagCategory::Sync : DevDiagCategory::Timer, "Tag", QString("message %1").arg(i));
    auto vm = makeViewModel();
    // No flush is needed here: entries logged before the view model was made are listed from the
    // start.
    ASSERT_EQ(vm->entries()->count(), qm::LocalDevDiagLog::maxEntries);

    QElapsedTimer timer;
    timer.start();
    vm->setSearchText("message 49");
    vm->chooseCategory(2);
    vm->chooseAll();
    vm->setSearchText("");
    EXPECT_LT(timer.elapsed(), 500) << "four filter passes over a full log";

    // The spies are connected only now, so the row changes of the filter passes above are not
    // counted.
    QSignalSpy inserted(vm->entries(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(vm->entries(), &QAbstractItemModel::rowsRemoved);
    const int resetsBefore = vm->entries()->resetCount();
    for (int i = 0; i < 1000; ++i)
        log->add(DevDiagCategory::Share, "Burst", QString("burst %1").arg(i));
    // Nothing is applied while the burst is still being logged; the next frame applies it at once.
    EXPECT_TRUE(inserted.isEmpty());
    // Waiting lets the event loop run, which the pending update needs. All 1000 entries then
    // arrive as one insertion, so a view can keep its scroll position.
    ASSERT_TRUE(qmtest::waitFor([&] { return !inserted.isEmpty(); }, 2000));
    EXPECT_EQ(inserted.size(), 1);
    // Room for the new entries may be made by dropping old rows, and that too has to be a single
    // step at most.
    EXPECT_LE(removed.size(), 1);
    EXPECT_EQ(vm->entries()->resetCount(), resetsBefore) << "new entries go on top without a reset";
    EXPECT_EQ(vm->entries()->entries().first().message, QString("burst 999"));
    // The list must agree with the log after old entries have given way, not merely show the new
    // ones.
    EXPECT_EQ(vm->entries()->count(), log->entries().size());
}

TEST_F(DevDiagLogViewModelTest, SelectionCopiesOnlyWhatIsSelectedAndShown) {
    log->add(DevDiagCategory::Sync, "A", "first");
    log->add(DevDiagCategory::Timer, "B", "second");
    log->add(DevDiagCategory::Sync, "C", "third");
    auto vm = makeViewModel();
    const QList<qint64> ids = shownIds(*vm); // third, second, first

    vm->tapEntry(ids[0]);
    EXPECT_EQ(vm->selectedCount(), 0) << "a tap selects only in selection mode";
    vm->setSelectionMode(true);
    EXPECT_FALSE(vm->showCopySelected()) << "selection mode with nothing selected keeps copy view";
    // A long press selects the entry it lands on, here "second", which is also the row at index 1
    // checked below.
    vm->longPressEntry(ids[1]);
    vm->toggleSelected(ids[2]);
    EXPECT_TRUE(vm->showCopySelected());
    EXPECT_TRUE(vm->entries()->data(vm->entries()->index(1), qm::DevDiagEntryListModel::SelectedRole).toBool());

    // "second" is selected but hidden by the sync chip: it is not copied.
    vm->chooseCategory(2);
    // What is copied is the overlap of the selection and the filter. "first" is selected and
    // shown, while "second" is selected but filtered out.
    vm->copySelected();
    // Copying ends after the call returns, so the clipboard is awaited before its text is checked.
    ASSERT_TRUE(qmtest::waitFor([&] { return !platform.clipboard.isEmpty(); }));
    EXPECT_TRUE(platform.clipboard.contains("[sync] [A] first")) << platform.clipboard.toStdString();
    EXPECT_FALSE(platform.clipboard.contains("second"));
    EXPECT_EQ(prompter.snackBarTexts().last(), qm::L10n::instance().current().devDiagCopied());

    vm->setSelectionMode(false);
    EXPECT_EQ(vm->selectedCount(), 0) << "leaving selection mode empties the selection";
}

TEST_F(DevDiagLogViewModelTest, CopyAndExportFailuresAreShown) {
    // One entry is enough to give both the copy and the export something to fail on.
    log->add(DevDiagCategory::AppError, "App", "boom", QString("stack"), true);
    auto vm = makeViewModel();
    platform.copyFails = true;
    vm->copyFiltered();
    ASSERT_TRUE(qmtest::waitFor([&] { return !prompter.snackBars.isEmpty(); }));
    EXPECT_TRUE(prompter.snackBars.last().isError);
    // The log viewer's notices word the failure like every screen: never the exception's own English text.
    EXPECT_EQ(prompter.snackBars.last().text,
              qm::L10n::instance().current().devDiagCopyFailed(qm::L10n::instance().current().errorUnexpected()));

    // The exception now comes from the share sheet, after the copy failure has already left one
    // notice; the second notice marks the end of the export.
    share.fails = true;
    vm->shareFiltered();
    ASSERT_TRUE(qmtest::waitFor([&] { return prompter.snackBars.size() == 2; }));
    EXPECT_TRUE(prompter.snackBars.last().isError);
    // A folder that does not exist lists as empty as well, so this holds once the export has been
    // cleared away.
    EXPECT_TRUE(QDir(qmtest::tempRoot() + "/exports").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << "the export folder is removed after a failure too";
}

TEST_F(DevDiagLogViewModelTest, ExportWritesThePrivateFileAndRemovesItAfterTheSheet) {
    log->add(DevDiagCategory::Sync, "SyncEngine", "Pull started");
    log->add(DevDiagCategory::Timer, "Timer", "tick");
    auto vm = makeViewModel();
    // With chip 0 chosen only the timer entry is left, so the exported text can show that the
    // filter was applied.
    vm->chooseCategory(0);
    vm->shareFiltered();
    // The path is set in the same uninterrupted call that reads the file, so the contents are
    // complete as soon as the path is seen.
    ASSERT_TRUE(qmtest::waitFor([&] { return !share.path.isEmpty(); }));
    EXPECT_TRUE(share.contents.contains("[timer] [Timer] tick"));
    EXPECT_FALSE(share.contents.contains("Pull started")) << "only the filtered entries";
    EXPECT_TRUE(QFileInfo(share.path).fileName().startsWith("quillmere_dev_diag_"));
    EXPECT_TRUE(share.text.isEmpty()) << "a file name is no link to copy";
    // The file is deleted only after the sheet has answered, which is later than the moment the
    // path was recorded, hence a second wait. The folder made for it has to go too.
    ASSERT_TRUE(qmtest::waitFor([&] { return !QFileInfo::exists(share.path); }));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(share.path).absolutePath()));
}

// Platform actions whose save dialog answers with an existing file and, from then on, lets this process
// write no file beyond a few bytes (as a full disk would): the copy over that file fails halfway.
class FullDiskSavePlatform final : public qm::PlatformActions {
public:
    QString target;
    // The limit in force before the dialog, kept so that lift() can put it back.
    rlimit previous{};
    bool limited = false;
    // Shows that the save dialog was reached at all.
    bool tried = false;

    void copyText(const QString&) override {}
    QString clipboardText() const override { return {}; }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString, QStringList) override { co_return std::nullopt; }
    // The limit starts only here, so the export file handed to the sheet is already written in
    // full and just the copy to the target fails. Going over a file size limit raises SIGXFSZ,
    // which ends the process by default; with the signal ignored, the write returns an error
    // instead. Only the soft limit is lowered, so the process may raise it again.
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString, QStringList) override {
        tried = true;
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        small.rlim_cur = 16;
        limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
        std::optional<QString> answer = target;
        co_return answer;
    }
    QStringList ownFileRoots() const override { return {}; }
    // The limit covers the whole process, not just this object. The exchange makes a second call
    // harmless and does nothing if no limit was ever set.
    void lift() {
        if (std::exchange(limited, false))
            setrlimit(RLIMIT_FSIZE, &previous);
    }

protected:
    bool launchUrl(const QUrl&) override { return true; }
};

TEST_F(DevDiagLogViewModelTest, SaveAsOverAnExistingFileWhoseCopyFailsKeepsThatFile) {
    // 200 lines make an export far larger than the 16 bytes allowed, so the copy cannot slip
    // through in full.
    for (int i = 0; i < 200; ++i)
        log->add(DevDiagCategory::Sync, "SyncEngine", QString("Pull started %1 with a line long enough").arg(i));
    const QString target = qmtest::tempRoot() + "/kept/report.txt";
    QDir().mkpath(QFileInfo(target).absolutePath());
    {
        // The inner scope closes the file, so its text is on disk before the save begins.
        QFile existing(target);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("the user's own report");
    }
    FullDiskSavePlatform savePlatform;
    savePlatform.target = target;
    // The real desktop sheet takes the place of the recording one, and it alone gets the limited
    // platform; the view model keeps the fixture's.
    qm::DesktopShareSheet sheet(prompter, savePlatform);
    auto vm = std::make_unique<LocalDevDiagLogViewModel>(
        LocalDevDiagLogViewModel::Dependencies{*log, true, clock, sheet, qmtest::tempRoot() + "/exports"}, prompter,
        platform);
    prompter.sheetAnswers.push_back(0); // "Save as...", the sheet's only choice for the file
    vm->shareFiltered();
    // Not being busy is also true before the export begins, so a shown sheet is required as well.
    const bool ended = qmtest::waitFor([&] { return !vm->isBusy() && !prompter.sheets.isEmpty(); });
    // Lifted before the first ASSERT, which could leave the test early and keep the limit on for
    // the tests after it.
    savePlatform.lift();
    ASSERT_TRUE(ended);
    ASSERT_EQ(prompter.sheets.size(), 1);
    ASSERT_EQ(prompter.sheets.at(0).size(), 1) << "no \"Copy link\" of a file name";
    EXPECT_EQ(prompter.sheets.at(0).at(0).label, qm::L10n::instance().text(QStringLiteral("shareSheetSaveAs")));
    // Without this check the untouched file could simply mean that nobody tried to save.
    EXPECT_TRUE(savePlatform.tried);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's own report"));
    ASSERT_FALSE(prompter.snackBars.isEmpty()) << "the failed save is reported";
    EXPECT_TRUE(prompter.snackBars.last().isError);
    // Hidden files are listed too, since a temporary copy could be one. The single entry is the
    // user's own file.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file is left beside it";
}

TEST_F(DevDiagLogViewModelTest, ClearAsksFirstAndKeepsSelectionModeButNotTheSelection) {
    log->add(DevDiagCategory::Sync, "A", "first");
    auto vm = makeViewModel();
    // The long press also turns selection mode on, which the last checks need, as nothing else
    // here does so.
    vm->longPressEntry(shownIds(*vm).first());

    prompter.confirmAnswers = {false};
    vm->clearLog();
    ASSERT_TRUE(qmtest::waitFor([&] { return prompter.confirms.size() == 1; }));
    // The condition is never true, so this is a plain 50 ms pause in which a clear that ignored
    // the answer would show.
    qmtest::waitFor([] { return false; }, 50);
    EXPECT_EQ(log->entries().size(), 1) << "cancel changes nothing";
    EXPECT_EQ(vm->selectedCount(), 1);

    // With the answer changed to yes, the log empties and the selected entry no longer exists, so
    // its selection must go while the mode stays.
    prompter.confirmAnswers = {true};
    vm->clearLog();
    ASSERT_TRUE(qmtest::waitFor([&] { return log->entries().isEmpty(); }));
    EXPECT_TRUE(prompter.confirms.last().destructive);
    EXPECT_EQ(vm->selectedCount(), 0);
    EXPECT_TRUE(vm->selectionMode());
    EXPECT_TRUE(vm->logEmpty());
    EXPECT_FALSE(vm->hasFiltered());
}

TEST_F(DevDiagLogViewModelTest, OutsideTheDevelopBuildNothingIsListed) {
    log->add(DevDiagCategory::Sync, "A", "first");
    // The log itself is enabled and holds an entry; only the view model's own flag keeps the list
    // empty.
    auto vm = makeViewModel(false);
    EXPECT_FALSE(vm->isEnabled());
    EXPECT_EQ(vm->entries()->count(), 0);
}

} // namespace
