/*
 * Checks what becomes of an asynchronous save action when it succeeds, throws, is refused, or
 * loses its view model midway. A small view model passes the action to runAction, with a scripted
 * prompter for dialogs and notices and a fake clock for time. Each pause lasts 100 ms of fake
 * time, so the number of clock advances decides how far the action gets. The tests then read the
 * recorded questions and notices, the navigation list and the busy state.
 */
#include "presentation/base/view_model.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/snack_bar_queue.h"
#include "support/language_switch.h"
#include "support/fake_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// A screen's view model in miniature: a save that waits on the clock, then asks, reports and navigates.
class SaveViewModel : public ViewModel {
public:
    SaveViewModel(qmtest::ScriptedPrompter& prompter, qmtest::ScriptedPlatformActions& platform,
                  qmtest::FakeClock& clock)
        : ViewModel(prompter, platform), m_clock(clock) {}

    // Runs after the first pause and before the question, so an exception thrown here leaves
    // doSave as the action's failure. Left empty, the step is skipped.
    std::function<void()> failAfterWait;
    QStringList navigations;
    int stateChanges = 0;

    // Returns as soon as doSave reaches its first pause, with the action still under way. The last
    // lambda words a failure: it receives the error text and puts "Save failed: " before it.
    void save() {
        runAction(
            QStringLiteral("SaveViewModel"), [this] { return doSave(); },
            [](const QString& error) { return QStringLiteral("Save failed: ") + error; });
    }

private:
    QCoro::Task<void> pause() { co_await sleepFor(m_clock, 100ms); }

    QCoro::Task<void> doSave() {
        // The lines after an await use members, so they must not run once the view model is
        // deleted. The tests that delete it midway rely on every await here going through shown().
        co_await shown(pause());
        ++stateChanges;
        if (failAfterWait)
            failAfterWait();
        // The closing true marks the question as destructive, which the refused-confirm test reads
        // back.
        const bool confirmed = co_await shown(prompter().confirm({QStringLiteral("Delete?"), {}, {}, {}, true}));
        // A refusal is a normal end, not an exception, so it produces no failure notice.
        if (!confirmed)
            co_return;
        co_await shown(pause());
        prompter().showSnackBar({QStringLiteral("Saved"), false, {}, {}});
        navigations << QStringLiteral("/");
    }

    qmtest::FakeClock& m_clock;
};

class ViewModelTest : public ::testing::Test {
protected:
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qmtest::FakeClock clock;
};

TEST_F(ViewModelTest, AnActionRunsToItsEndWhileTheViewModelLives) {
    SaveViewModel vm(prompter, platform, clock);
    QSignalSpy busy(&vm, &ViewModel::busyChanged);
    prompter.confirmAnswers = {true};
    vm.save();
    EXPECT_TRUE(vm.isBusy());
    // The second pause begins only after the first has ended and the question is answered, so the
    // time is given in two steps of 100 ms.
    clock.advance(100ms);
    clock.advance(100ms);
    EXPECT_FALSE(vm.isBusy());
    // One change to busy when the action starts and one back when it ends.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{"Saved"});
    EXPECT_EQ(vm.navigations, QStringList{"/"});
}

TEST_F(ViewModelTest, AViewModelDestroyedDuringAnAwaitEndsSilently) {
    // Destroyed at each of the awaits in turn: nothing is asked, shown or navigated afterwards, and nothing
    // touches the freed view model (AddressSanitizer watches this).
    for (int stage = 0; stage < 2; ++stage) {
        SCOPED_TRACE(stage);
        qmtest::ScriptedPrompter localPrompter;
        localPrompter.confirmAnswers = {true};
        auto* vm = new SaveViewModel(localPrompter, platform, clock);
        QStringList* navigations = &vm->navigations;
        Q_UNUSED(navigations);
        vm->save();
        // Stage 0 deletes during the first pause, before the question; stage 1 deletes during the
        // second, after the question was answered with yes.
        if (stage == 1)
            clock.advance(100ms); // past the first wait, into the second
        delete vm;
        clock.advance(100ms);
        clock.advance(100ms);
        // No sleep may stay behind on the clock, which both stages share.
        EXPECT_EQ(clock.pendingCount(), 0);
        EXPECT_TRUE(localPrompter.snackBars.isEmpty());
        EXPECT_EQ(localPrompter.confirms.size(), stage == 1 ? 1 : 0);
    }
}

TEST_F(ViewModelTest, AFailureIsLoggedAndShownAsALocalizedErrorSnackBar) {
    SaveViewModel vm(prompter, platform, clock);
    vm.failAfterWait = [] { throw NetworkException(QStringLiteral("backend down")); };
    QStringList logged;
    AppLogger::setDiagnosticSink([&](const AppLogger::Line& line) {
        if (line.isError)
            logged << line.tag + QLatin1Char('|') + line.errorText;
    });
    vm.save();
    clock.advance(100ms);
    // The sink refers to the local list, so it is removed before the ASSERT below can leave the
    // test early.
    AppLogger::setDiagnosticSink(nullptr);
    ASSERT_EQ(prompter.snackBars.size(), 1);
    // The user reads the localized sentence, while the raw "backend down" appears only in the log
    // line checked below.
    EXPECT_EQ(prompter.snackBars[0].text,
              "Save failed: No connection to the server. Check your internet connection and try again.");
    EXPECT_TRUE(prompter.snackBars[0].isError);
    EXPECT_EQ(logged, QStringList{"SaveViewModel|NetworkException: backend down"});
    EXPECT_FALSE(vm.isBusy());
    EXPECT_TRUE(vm.navigations.isEmpty());
}

// A failure notice still shown when the account's language arrives reads in the new language; once its screen
// is gone it stays as it was, since its wording may read the view model.
TEST_F(ViewModelTest, AShownFailureIsWordedAgainWhileItsScreenIsThere) {
    auto vm = std::make_unique<SaveViewModel>(prompter, platform, clock);
    vm->failAfterWait = [] { throw NetworkException(QStringLiteral("backend down")); };
    vm->save();
    clock.advance(100ms);
    ASSERT_EQ(prompter.snackBars.size(), 1);
    SnackBarQueue window;
    window.enqueue(prompter.snackBars[0]);
    window.enqueue(prompter.snackBars[0]); // the same notice waiting behind
    qmtest::InterfaceLanguage language;
    language.switchTo("de");
    // Built after the switch from the current localization, so the test does not repeat the German
    // wording itself.
    const QString german = QStringLiteral("Save failed: ") + L10n::instance().current().errorNoConnection();
    EXPECT_EQ(window.text(), german);
    // Dismissing the first copy brings up the second, which was queued before the language
    // changed.
    window.dismiss();
    EXPECT_EQ(window.text(), german) << "the waiting notice follows too";

    vm.reset();
    language.switchTo("fr");
    // Still the German text: the switch to French came after the view model was gone.
    EXPECT_EQ(window.text(), german);
}

TEST_F(ViewModelTest, AFailureAfterTheViewModelIsGoneShowsNothing) {
    auto* vm = new SaveViewModel(prompter, platform, clock);
    vm->failAfterWait = [] { throw NetworkException(QStringLiteral("late")); };
    vm->save();
    // Deleted before the pause ends, so the planned exception must not turn into a notice.
    delete vm;
    clock.advance(100ms);
    EXPECT_TRUE(prompter.asked.isEmpty());
}

TEST_F(ViewModelTest, ARefusedConfirmEndsTheActionWithoutEffects) {
    SaveViewModel vm(prompter, platform, clock);
    vm.save(); // unscripted: the dialog answers false, as a dismissal does
    clock.advance(100ms);
    // Would complete the second pause if the action had wrongly gone on, which gives the empty
    // checks below their meaning.
    clock.advance(100ms);
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_TRUE(prompter.confirms[0].destructive);
    EXPECT_TRUE(prompter.snackBars.isEmpty());
    EXPECT_TRUE(vm.navigations.isEmpty());
}

} // namespace
