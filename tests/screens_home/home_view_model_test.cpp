// The home screen's view model over the application's own state: resume, the add button while an editor is
// open, the clipboard offer, the app bar's count and filter dot, the search text and the windowed list.
#include "home_fixture.h"

#include "app/database_opener.h"
#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/pending_add_link_prefill.h"
#include "presentation/providers/share_settings.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/providers/user_settings_notifier.h"
#include "domain/entities/user_settings_entity.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_flag_notifier.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/view_models/home/home_filter_bar.h"
#include "presentation/widgets/link/windowed_link_model.h"
#include "app/log_capture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "platform/share_intent/share_intent_service.h"
#include "platform/share_intent/shared_media_record.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/view_models/link_detail/article_reader_view_model.h"
#include "presentation/view_models/link_detail/speech_output.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

using namespace std::chrono_literals;
using qmtest::HomeTest;

// Looks up the current language on each call, so an expectation written after setLocale() compares
// with the new language's text.
const qm::AppLocalizations& texts() {
    return qm::L10n::instance().current();
}

class HomeViewModelTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        // The L10n instance is shared by the whole process and some tests switch it to German or
        // French, so each test starts by setting English again.
        qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    }
    // Offers `text` from the clipboard through the application's clipboard check.
    void offerClipboard(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        // Calls the check directly instead of going through onResumed(), so neither the rule about
        // the first resume nor a background sync plays a part in tests that only need an offer.
        qmtest::runTask(container->clipboardDetection().checkOnResume());
        // A failed assertion leaves only this helper. The calling test records the failure and
        // goes on.
        ASSERT_TRUE(container->clipboardDetection().offered());
    }
};

// The link is already on the clipboard at the first resume, so the missing offer is due to the
// resume being the first and not to an empty clipboard.
TEST_F(HomeViewModelTest, TheFirstResumeIsOnlyNotedEveryLaterOneSyncsAndChecksTheClipboard) {
    start();
    auto vm = makeViewModel();
    // The sync is recognised by its log line, so this test depends on the exact wording of that
    // message.
    qmtest::LogCapture log;
    const QString synced = QStringLiteral("App resumed. Triggering background sync");
    QGuiApplication::clipboard()->setText(QStringLiteral("https://resumed.example/first"));
    vm->onResumed();
    // Nothing is expected to happen here, so there is no condition to wait for. The short pause
    // gives a wrongly started sync or check time to show itself.
    QTest::qWait(10);
    EXPECT_EQ(log.count(synced), 0);
    EXPECT_FALSE(vm->clipboardOffered());
    vm->onResumed();
    // The log line and the offer come from separate work and may arrive in either order, so both
    // are waited for together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(synced) == 1 && vm->clipboardOffered(); }));
    EXPECT_EQ(vm->clipboardPreview(), QStringLiteral("https://resumed.example/first"));
    // Without the dismissal the first offer would still stand, and the next wait could be
    // satisfied by it before the second text had been looked at.
    vm->dismissClipboard();
    QGuiApplication::clipboard()->setText(QStringLiteral("https://resumed.example/second"));
    vm->onResumed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(synced) == 2 && vm->clipboardOffered(); }));
    EXPECT_EQ(vm->clipboardPreview(), QStringLiteral("https://resumed.example/second"));
    // The runs end before the container does.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Timers on the fake clock fire only when it is moved. The wait therefore advances it in
        // steps of 100 ms while something is pending, until the sync has ended.
        if (clock.pendingCount() > 0)
            clock.advance(100ms);
        return !container->syncStatus().syncing();
    }));
}

// Goes through four taps in turn: no editor open, which navigates; a changed editor and no
// prefill, which gives a notice; a prefill, which is queued; and the same prefill again, which
// does nothing.
TEST_F(HomeViewModelTest, AddingWhileAnEditorIsOpenSaysSoAndQueuesOnlyRealPrefills) {
    start();
    auto vm = makeViewModel();
    vm->addLink();
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed.first().address, QStringLiteral("/link/new"));

    qm::AddLinkSessionNotifier& session = container->addLinkSession();
    session.registerEditor();
    session.setEditorDirty(); // an untouched editor would simply be replaced
    vm->addLink();
    // Still the one page from the first tap: with a changed editor open, the second tap must not
    // navigate.
    EXPECT_EQ(pushed.size(), 1);
    ASSERT_EQ(prompter.snackBarTexts().size(), 1);
    // Nothing was queued, so the notice does not promise that anything opens afterwards.
    EXPECT_EQ(prompter.snackBarTexts().last(), texts().homeAddLinkEditorOpen());

    qm::PendingAddLinkPrefill prefill;
    prefill.url = QStringLiteral("https://queued.example/");
    prefill.sourceType = QStringLiteral("clipboard");
    vm->openAddLink(prefill);
    ASSERT_EQ(prompter.snackBarTexts().size(), 2);
    // This wording differs from the notice above because something now waits in the queue and will
    // be offered later.
    EXPECT_EQ(prompter.snackBarTexts().last(), texts().shareAddLinkBusySnackbar());
    EXPECT_EQ(session.state().queue.size(), 1);
    // The same prefill again is a duplicate: no word.
    vm->openAddLink(prefill);
    EXPECT_EQ(prompter.snackBarTexts().size(), 2);
    EXPECT_EQ(session.state().queue.size(), 1);
}

TEST_F(HomeViewModelTest, AClipboardLinkSavedDirectlyTakesTheUsersPrivateDefault) {
    // Stored before start(), so the container already finds the choice when it is built. Direct
    // adding is what makes acceptClipboard() save without an editor.
    prefs->setInt(qm::ShareBehaviourNotifier::kPrefsKey, int(qm::ShareBehaviour::directAdd));
    start();
    // The user's default for links, as the settings screen keeps it on this device.
    qm::UserSettingsLocalCopy local(*prefs);
    // Starts from the copy as it is read and changes one field, so the other settings keep the
    // values they had.
    qm::UserSettingsEntity::Fields settings = local.read(kUser, clock.now()).fields();
    settings.defaultLinksPrivate = true;
    local.write(qm::UserSettingsEntity(settings));
    auto vm = makeViewModel();
    offerClipboard(QStringLiteral("https://copied.example/page"));
    EXPECT_TRUE(vm->clipboardOffered());
    EXPECT_EQ(vm->clipboardPreview(), QStringLiteral("https://copied.example/page"));

    vm->acceptClipboard();
    // The offer goes away as soon as it is accepted, while the saving runs on. That is why the row
    // is waited for before the link is looked up.
    EXPECT_FALSE(vm->clipboardOffered());
    EXPECT_TRUE(pushed.isEmpty()); // no editor
    ASSERT_TRUE(waitForListRows(1));
    // The application chose the id itself, so the test takes it from the only row in the list.
    const QString id = container->linkListState().list().ids().first();
    const std::optional<qm::LinkEntity> saved = qmtest::runTask(container->linkRepository().getLinkById(id, kUser));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->url(), QStringLiteral("https://copied.example/page"));
    // The clipboard text says nothing about privacy, so a private link can only come from the
    // setting written above.
    EXPECT_TRUE(saved->isPrivate());
}

TEST_F(HomeViewModelTest, AClipboardLinkOpensThePrefilledEditorWhenTheUserWantsTheDialog) {
    prefs->setInt(qm::ShareBehaviourNotifier::kPrefsKey, int(qm::ShareBehaviour::showDialog));
    start();
    auto vm = makeViewModel();
    offerClipboard(QStringLiteral("https://dialog.example/"));
    vm->acceptClipboard();
    // Checked without a wait: the navigation must have been recorded by the time acceptClipboard()
    // returns.
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed.first().address, QStringLiteral("/link/new"));
    // If the extra held another type, value() would give a default prefill, and the checks on the
    // address and source below would fail.
    const auto prefill = pushed.first().extra.value<qm::PendingAddLinkPrefill>();
    EXPECT_EQ(prefill.url, QStringLiteral("https://dialog.example/"));
    EXPECT_EQ(prefill.sourceType, QStringLiteral("clipboard"));
    EXPECT_FALSE(prefill.hasAttachment);
}

TEST_F(HomeViewModelTest, TheClipboardOfferWithdrawsItselfAfterEightSeconds) {
    start();
    auto vm = makeViewModel();
    offerClipboard(QStringLiteral("https://wait.example/"));
    // Tests both sides of the limit: at 7999 ms the offer stands, and one more millisecond makes
    // the eight seconds full.
    clock.advance(7999ms);
    EXPECT_TRUE(vm->clipboardOffered());
    clock.advance(1ms);
    EXPECT_FALSE(vm->clipboardOffered());
    // Withdrawn like a dismiss: the same text is not offered again.
    qmtest::runTask(container->clipboardDetection().checkOnResume());
    EXPECT_FALSE(container->clipboardDetection().offered());
}

// Uses two offers whose times overlap, so that a timer left over from the first would be seen
// ending the second too early.
TEST_F(HomeViewModelTest, ADismissCancelsTheWithdrawalTimer) {
    start();
    auto vm = makeViewModel();
    offerClipboard(QStringLiteral("https://first.example/"));
    clock.advance(5s);
    vm->dismissClipboard();
    EXPECT_FALSE(vm->clipboardOffered());
    // A new offer gets its own eight seconds; the old timer does not cut it short.
    offerClipboard(QStringLiteral("https://second.example/"));
    // The first offer's timer would have fired at 8 s, three seconds into this offer, which began
    // at 5 s. At 10 s the offer still stands, and at 13 s its own eight seconds are over.
    clock.advance(5s);
    EXPECT_TRUE(vm->clipboardOffered());
    clock.advance(3s);
    EXPECT_FALSE(vm->clipboardOffered());
}

TEST_F(HomeViewModelTest, TheAppBarCountsTheFilteredListAndItsDotFollowsTheFilters) {
    start();
    // Links 0 and 1 are favorites and all five are web links, so the counts to expect are 5
    // without a filter, 2 for favorites and 0 for files.
    for (int i = 0; i < 5; ++i)
        saveLink(QStringLiteral("Link %1").arg(i), QStringLiteral("https://a.example/%1").arg(i), i * 60, i < 2);
    auto vm = makeViewModel();
    ASSERT_TRUE(waitForListRows(5));
    // The app bar's count is waited for separately, so the test does not assume that it is right
    // as soon as the rows are.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->linkCount() == 5; }));
    EXPECT_FALSE(vm->filtersChanged());

    vm->filterBar()->toggleFavorites();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->linkCount() == 2; }));
    EXPECT_TRUE(vm->filtersChanged());
    // The "All" entry and the dot are two separate answers. They agree for favorites but part for
    // the files filter below.
    EXPECT_FALSE(vm->filterBar()->allSelected());

    // The files-only flag alone changes the list but not the dot.
    vm->filterBar()->selectAll();
    vm->filterBar()->toggleFiles();
    // A count of 0 proves that the files filter is at work, so the dot that stays off cannot be
    // explained by a filter that was never applied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->linkCount() == 0; }));
    EXPECT_FALSE(vm->filtersChanged());
    EXPECT_FALSE(vm->filterBar()->allSelected());

    // "All" turns both flags off; a second tap changes nothing.
    vm->filterBar()->togglePrivate();
    // At this point both the files and the private flag are on, so one call has to clear the two
    // together.
    vm->filterBar()->selectAll();
    // If "All" were a toggle, this second call would turn a filter back on and the checks below
    // would fail.
    vm->filterBar()->selectAll();
    EXPECT_FALSE(container->linkListState().privateOnly().enabled());
    EXPECT_FALSE(container->linkListState().filesOnly().enabled());
    EXPECT_TRUE(vm->filterBar()->allSelected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->linkCount() == 5; }));
}

// Follows one search from opening to closing: a text that is too long, a text with one hit, a text
// with none, and the return to the library.
TEST_F(HomeViewModelTest, TheSearchTextIsCutTo200AndTheCountFollowsTheLinksShown) {
    start();
    saveLink(QStringLiteral("Alpha"), QStringLiteral("https://alpha.example/"), 10);
    saveLink(QStringLiteral("Beta"), QStringLiteral("https://beta.example/"), 20);
    auto vm = makeViewModel();
    ASSERT_TRUE(waitForListRows(2));
    vm->toggleSearch();
    EXPECT_TRUE(vm->searchOpen());
    // 300 characters against a limit of 200. The cut must reach the shared list state as well as
    // the view model, since the search reads its text from there.
    vm->setSearchText(QString(300, QLatin1Char('x')));
    EXPECT_EQ(vm->searchText().size(), 200);
    EXPECT_EQ(container->linkListState().searchText().size(), 200);

    vm->setSearchText(QStringLiteral("alpha"));
    // The screen counts as searching as soon as there is text, before the clock has moved and any
    // result can have come in.
    EXPECT_TRUE(vm->showingSearch());
    // The search is held back by a delay on the fake clock. Moving it by 300 ms lets the query for
    // the typed text run.
    clock.advance(300ms);
    qm::LinkListModel& results = container->linkListState().searchResults();
    // The results and the windowed model that the screen shows are two models, and the second has
    // to follow the first, so both must reach one row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.rowCount() == 1 && vm->links()->rowCount() == 1; }));
    EXPECT_EQ(vm->listState(), QStringLiteral("ready"));
    // The badge says how many links are shown: the search's, not the library's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->linkCount() == 1; }));

    vm->setSearchText(QStringLiteral("nothing-like-this"));
    clock.advance(300ms);
    // A search without hits has a state of its own, distinct from "empty", which stands for a
    // library without links.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->listState() == QStringLiteral("searchEmpty"); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->linkCount() == 0; }));

    // Closing the search clears it and shows the list again.
    vm->toggleSearch();
    EXPECT_FALSE(vm->searchOpen());
    EXPECT_TRUE(vm->searchText().isEmpty());
    EXPECT_TRUE(container->linkListState().searchText().isEmpty());
    // The library's two rows are back at once, without a new read to wait for. Only the count is
    // given time to follow.
    EXPECT_EQ(vm->links()->rowCount(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->linkCount() == 2; }));
}

TEST_F(HomeViewModelTest, AnEmptyLibraryShowsTheOnboardingPanel) {
    start();
    auto vm = makeViewModel();
    // The state is waited for because the library must have been read before it can be known to be
    // empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->listState() == QStringLiteral("empty"); }));
}

// Covers the whole life of the window over 120 links: 50, 100 and 120 rows while scrolling, no
// change when a title is edited, and 50 again after a new link appears at the top.
TEST_F(HomeViewModelTest, TheWindowGrowsByFiftyAndAOneRowChangeKeepsIt) {
    start();
    // The links are a minute apart, so their order is fixed: link 0 is the newest and stands in
    // row 0, link 1 in row 1.
    for (int i = 0; i < 120; ++i)
        saveLink(QStringLiteral("Link %1").arg(i), QStringLiteral("https://w.example/%1").arg(i), i * 60);
    auto vm = makeViewModel();
    qm::WindowedLinkModel& window = *vm->links();
    qm::LinkListModel& list = container->linkListState().list();
    // Waits for some rows instead of all 120, so the test does not prescribe how many the
    // underlying list reads at first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.rowCount() > 0 && list.isIdle(); }));
    EXPECT_EQ(window.rowCount(), 50);
    // Far from the end nothing happens.
    window.onScrolled(0, 5000);
    EXPECT_EQ(window.rowCount(), 50);
    // 4600 of 5000 is close enough to the end to add one step, from 50 to 100 rows. The list must
    // be idle as well, because the window can only show rows that the list has read.
    window.onScrolled(4600, 5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.rowCount() == 100 && list.isIdle(); }));
    // Arguments that are not numbers also make the window grow. A full step would give 150, but
    // there are only 120 links, so it ends at 120.
    window.onScrolled(NAN, NAN);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.rowCount() == 120 && list.isIdle(); }));
    window.onScrolled(NAN, NAN);
    // No growth is expected any more, so a short pause replaces the wait and gives a wrong step
    // time to appear.
    QTest::qWait(50);
    EXPECT_EQ(window.rowCount(), 120);
    EXPECT_EQ(window.windowSize(), 120);

    // A changed title is a change inside the list: the window stays.
    QSignalSpy resets(&window, &QAbstractItemModel::modelReset);
    // The spies are created only after the window has grown, so signals sent while it was growing
    // do not count.
    QSignalSpy removals(&window, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&window, &QAbstractItemModel::dataChanged);
    const QString second = window.idAt(1);
    std::optional<qm::LinkEntity> link = qmtest::runTask(container->linkRepository().getLinkById(second, kUser));
    ASSERT_TRUE(link);
    // The link is rebuilt from its stored fields with only the title replaced, so its creation
    // time, and with it its place in the list, stays the same.
    qm::LinkEntity::Fields fields = link->fields();
    fields.title = QStringLiteral("A new title");
    qmtest::runTask(container->linkRepository().updateLink(qm::LinkEntity(fields)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(window.rowCount(), 120);
    EXPECT_TRUE(resets.isEmpty());
    EXPECT_TRUE(removals.isEmpty());
    // The first argument of dataChanged is the top left index. Row 1 shows that the notice names
    // the edited link and not the whole list.
    EXPECT_EQ(changes.first().at(0).toModelIndex().row(), 1);

    // A new link at the top is a different list: back to fifty.
    saveLink(QStringLiteral("Newest"), QStringLiteral("https://w.example/new"), -10);
    // The reset to fifty follows the repository's change notice and a new read, so it is waited
    // for and not expected at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.rowCount() == 50 && window.idAt(0) != second; }));
    EXPECT_EQ(window.windowSize(), 50);
}

TEST_F(HomeViewModelTest, ASmallListNeverGrows) {
    start();
    for (int i = 0; i < 30; ++i)
        saveLink(QStringLiteral("Link %1").arg(i), QStringLiteral("https://s.example/%1").arg(i), i);
    auto vm = makeViewModel();
    ASSERT_TRUE(waitForListRows(30));
    EXPECT_EQ(vm->links()->rowCount(), 30);
    vm->links()->onScrolled(NAN, NAN);
    EXPECT_EQ(vm->links()->rowCount(), 30);
    // The window size is a limit and not a row count. Here it stays at the first step of 50
    // although only 30 rows exist, whereas the grown window in the test above ended at the list's
    // own length.
    EXPECT_EQ(vm->links()->windowSize(), 50);
}

TEST_F(HomeViewModelTest, ViewModesAreStoredAndTheLinkMenuOffersOpenOnlyForWebLinks) {
    start();
    const QString web = saveLink(QStringLiteral("Web"), QStringLiteral("https://menu.example/"), 10);
    auto vm = makeViewModel();
    ASSERT_TRUE(waitForListRows(1));
    vm->setViewMode(2);
    EXPECT_EQ(vm->viewMode(), 2);
    // The view model uses a number and the stored preference a name, so this checks that 2 is kept
    // as "detailed".
    EXPECT_EQ(container->displayPreferences().viewModeName(), QStringLiteral("detailed"));

    vm->showLinkMenu(web, QPointF(10, 10));
    ASSERT_EQ(prompter.menus.size(), 1);
    // This is a reference into the prompter's list, so no menu may be opened or cleared while the
    // items are in use.
    const QList<qm::AdaptiveMenuItem>& items = prompter.menus.first();
    // A web link has five entries. The tests rely on their positions: Open at 0, Edit at 2, the
    // favorite entry at 3 and Delete at 4.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items.at(0).label, texts().homeContextMenuOpen());
    EXPECT_EQ(items.at(3).label, texts().actionFavorite());
    EXPECT_EQ(items.at(3).icon, QStringLiteral("star_border")) << "the detail page's star";
    EXPECT_EQ(items.at(4).label, texts().dialogDelete());
    // Running the entry's action stands for the user's tap. The address goes to the recorded
    // platform actions, so no browser is started.
    items.at(0).action();
    ASSERT_EQ(platform.launched.size(), 1);
    EXPECT_EQ(platform.launched.first(), QUrl(QStringLiteral("https://menu.example/")));
    items.at(2).action();
    EXPECT_EQ(pushed.last().address, QStringLiteral("/link/") + web + QStringLiteral("/edit"));
}

// Runs the same Delete entry three ways: declined, confirmed, and confirmed for a link that has
// already gone.
TEST_F(HomeViewModelTest, TheLinkMenuDeletesALinkOnlyOnceTheDetailPagesQuestionIsConfirmed) {
    start();
    const QString kept = saveLink(QStringLiteral("Kept"), QStringLiteral("https://kept.example/"), 20);
    const QString removed =
        saveLink(QStringLiteral("Removed"), QStringLiteral("https://removed.example/"), 10);
    auto vm = makeViewModel();
    ASSERT_TRUE(waitForListRows(2));
    // The assertion macros need a function that returns void. The action's void result is returned
    // just to leave the loop, so FAIL() is reached only when no label matched.
    const auto choose = [&](const QString& linkId, const QString& label) {
        prompter.menus.clear();
        vm->showLinkMenu(linkId, QPointF(5, 5));
        ASSERT_EQ(prompter.menus.size(), 1);
        for (const qm::AdaptiveMenuItem& item : prompter.menus.first())
            if (item.label == label)
                return item.action();
        FAIL() << "no menu entry " << label.toStdString();
    };
    // Asks the repository and not the list, so the answer does not depend on how far the list has
    // caught up.
    const auto stored = [&](const QString& id) {
        return qmtest::runTask(container->linkRepository().getLinkById(id, kUser)).has_value();
    };

    // The order matters: both cases use the same link, so the declined one must come first while
    // the link still exists.
    struct Case {
        const char* name;
        bool answer;
        bool gone;
    } cases[] = {{"declined", false, false}, {"confirmed", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.confirms.clear();
        // The answer is put in place before the entry is chosen, because the prompter may need it
        // as soon as the question is asked.
        prompter.confirmAnswers = {c.answer};
        choose(removed, texts().dialogDelete());
        // The question can come after the menu action has returned, so it is waited for before its
        // texts are read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.confirms.isEmpty(); }));
        const qm::ConfirmRequest& asked = prompter.confirms.first();
        EXPECT_EQ(asked.title, texts().dialogDeleteLinkTitle());
        EXPECT_EQ(asked.message, texts().dialogDeleteLinkContent());
        EXPECT_EQ(asked.confirmLabel, texts().dialogDelete());
        EXPECT_TRUE(asked.destructive);
        // A confirmed deletion runs on after the answer, so it is given time.
        if (c.gone)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !stored(removed); }));
        else
            EXPECT_TRUE(stored(removed));
        // The second link guards against a deletion that hits the wrong row or more than one.
        EXPECT_TRUE(stored(kept));
    }
    EXPECT_TRUE(waitForListRows(1));
    // A deletion that works is silent. An unexpected notice is printed with its text, to show at
    // once what went wrong.
    EXPECT_TRUE(prompter.snackBarTexts().isEmpty()) << prompter.snackBarTexts().join('|').toStdString();

    // A link deleted elsewhere while its menu was open cannot be deleted again: the screen says so.
    prompter.menus.clear();
    vm->showLinkMenu(kept, QPointF(5, 5));
    ASSERT_EQ(prompter.menus.size(), 1);
    // A copy this time, so the entries stay usable whatever happens to the prompter's list after
    // the menu was opened.
    const QList<qm::AdaptiveMenuItem> menu = prompter.menus.first();
    // A result above zero shows that the link was there and has now been removed, so the menu's
    // own attempt afterwards finds nothing to delete.
    ASSERT_GT(qmtest::runTask(container->linkRepository().deleteLink(kept, kUser)), 0);
    prompter.confirmAnswers = {true};
    // Delete is the last entry of the menu. The action still carries the id of the link that no
    // longer exists.
    menu.last().action();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompter.snackBars.isEmpty(); }));
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_EQ(prompter.snackBars.first().text, texts().snackbarCouldNotDeleteLink());
    EXPECT_TRUE(prompter.snackBars.first().isError);
}

// Feeds one and the same stored failure through two languages, so a text fixed when the failure
// happened, or shown with its type name, would not pass.
TEST_F(HomeViewModelTest, APullWhoseRunFailedSaysWhyInTheInterfaceLanguage) {
    start();
    // The run keeps its failure as the sync status stores every error: "TypeName: message".
    const std::exception_ptr failure =
        std::make_exception_ptr(qm::NetworkException(QStringLiteral("Connection refused")));
    const QString stored = qm::errorText(failure);
    qm::HomeServices made = services();
    // Replaces the sync by one that ends at once with the stored failure text. The coroutine reads
    // the text through the lambda object, so the lambda has to outlive the running task.
    made.actions.userSync = [stored]() -> QCoro::Task<std::optional<QString>> { co_return stored; };
    auto vm = std::make_unique<qm::HomeViewModel>(std::move(made));
    for (const char* locale : {"en", "de"}) {
        SCOPED_TRACE(locale);
        qm::L10n::instance().setLocale(QLocale(QString::fromLatin1(locale)));
        prompter.snackBars.clear();
        qmtest::runTask(vm->refreshNow());
        ASSERT_EQ(prompter.snackBars.size(), 1);
        // Both sides are worded after the language switch. The expected text is built from the
        // original exception, while the view model had only the stored string to work from.
        EXPECT_EQ(prompter.snackBars.first().text, texts().homeSyncFailed(qm::userErrorText(failure)));
        EXPECT_TRUE(prompter.snackBars.first().isError);
    }
}

// First brings the list into its error state, then changes only the language. No further read is
// asked for, so the new wording has to come from the failure that was kept.
TEST_F(HomeViewModelTest, AListThatCouldNotBeReadIsWordedAgainInANewLanguage) {
    start();
    saveLink(QStringLiteral("Kept"), QStringLiteral("https://kept.example/"), 10);
    auto vm = makeViewModel();
    ASSERT_TRUE(waitForListRows(1));
    // The library's file breaks under the screen: its next read fails.
    qmtest::runTask(container->database()->appDatabase()->execute(
        QStringLiteral("ALTER TABLE links RENAME TO links_out_of_reach")));
    // The rows already read would stay on the screen. retry() asks for a new read, which now looks
    // for a table that has been renamed.
    vm->retry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->listState() == QStringLiteral("error"); }));
    const QString english = vm->errorText();
    ASSERT_FALSE(english.isEmpty());

    // The spy starts only after the error has been reported, so the signals it counts belong to
    // the language change.
    QSignalSpy reread(vm.get(), &qm::HomeViewModel::listChanged);
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    EXPECT_GE(reread.count(), 1) << "the screen is told to read the failure's text again";
    EXPECT_NE(vm->errorText(), english);
    // A new language changes the words and not the state: the screen still shows the failure.
    EXPECT_EQ(vm->listState(), QStringLiteral("error"));
}

// Each row gives its card everything it shows as one value, so that a row's bindings are evaluated once when it
// is shown or changes; that value follows the link and the interface language like the single roles do.
TEST_F(HomeViewModelTest, ARowsCardFollowsItsLinkAndTheInterfaceLanguage) {
    start();
    saveLink(QStringLiteral("Rivers"), QStringLiteral("https://www.rivers.example/a"), 120);
    auto vm = makeViewModel();
    ASSERT_TRUE(waitForListRows(1));
    qm::WindowedLinkModel& window = *vm->links();
    // QML finds a role by its name, so the test looks up the number behind "card" in the same
    // table. -1 stands for a name that is not there.
    const int cardRole = window.roleNames().key("card", -1);
    ASSERT_NE(cardRole, -1) << "the rows give their card";
    // Fetches the value from the model on every call, so each expectation sees the card as it is
    // at that moment.
    const auto card = [&] { return window.data(window.index(0), cardRole).toMap(); };
    EXPECT_EQ(card().value(QStringLiteral("title")).toString(), QStringLiteral("Rivers"));
    EXPECT_EQ(card().value(QStringLiteral("url")).toString(), QStringLiteral("https://www.rivers.example/a"));
    EXPECT_EQ(card().value(QStringLiteral("domain")).toString(), QStringLiteral("rivers.example"));
    EXPECT_EQ(card().value(QStringLiteral("icon")).toMap().value(QStringLiteral("kind")).toString(),
              QStringLiteral("favicon"));
    EXPECT_FALSE(card().value(QStringLiteral("syncBlocked")).toBool());
    // Kept for the end of the test, where it shows that the label really differs between the two
    // languages.
    const QString english = card().value(QStringLiteral("typeLabel")).toString();
    EXPECT_EQ(english, texts().typeLabelLink());

    // A new title reaches the card of the row.
    QSignalSpy changes(&window, &QAbstractItemModel::dataChanged);
    std::optional<qm::LinkEntity> link =
        qmtest::runTask(container->linkRepository().getLinkById(window.idAt(0), kUser));
    ASSERT_TRUE(link);
    qm::LinkEntity::Fields fields = link->fields();
    fields.title = QStringLiteral("Rivers and lakes");
    qmtest::runTask(container->linkRepository().updateLink(qm::LinkEntity(fields)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }));
    // The third argument of dataChanged lists the changed roles. In Qt an empty list means that
    // all of them changed, so it is accepted here as well.
    const QList<int> roles = changes.last().at(2).value<QList<int>>();
    EXPECT_TRUE(roles.isEmpty() || roles.contains(cardRole)) << "the card is reported changed with its link";
    EXPECT_EQ(card().value(QStringLiteral("title")).toString(), QStringLiteral("Rivers and lakes"));

    // Another interface language words the card again, and the shown rows are told.
    changes.clear();
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("fr")));
    // There is no wait here: the rows must be told while setLocale() is still running.
    ASSERT_FALSE(changes.isEmpty()) << "the rows are told that their cards changed";
    // Stricter than the check after the title change: an empty role list would fail, so this
    // notice has to name the card role.
    EXPECT_TRUE(changes.last().at(2).value<QList<int>>().contains(cardRole));
    EXPECT_EQ(card().value(QStringLiteral("typeLabel")).toString(), texts().typeLabelLink());
    // The literal French word matters. If the translation had not been switched, both sides of the
    // line above would still agree in English.
    EXPECT_EQ(card().value(QStringLiteral("typeLabel")).toString(), QStringLiteral("Lien"));
    EXPECT_NE(english, QStringLiteral("Lien"));
}

// Two view models share one container and thus the same pending return. They differ only in
// whether their platform can go back, so the difference in the arrow comes from that alone.
TEST_F(HomeViewModelTest, TheBackArrowShowsOnlyWhereThereIsAProgramToGoBackTo) {
    prefs->setInt(qm::ShareBehaviourNotifier::kPrefsKey, int(qm::ShareBehaviour::directAdd));
    start();
    auto vm = makeViewModel();
    // A platform whose windows stack over the program that shared; leaving for it is only counted.
    qm::HomeServices stacking = services();
    int returns = 0;
    stacking.actions.canReturnToSharingApp = [] { return true; };
    // The counter is captured by reference and is declared before the view model that holds this
    // lambda, so it is destroyed after it. co_return is what makes the lambda a coroutine.
    stacking.actions.returnToSharingApp = [&returns]() -> QCoro::Task<void> {
        ++returns;
        co_return;
    };
    auto stacked = std::make_unique<qm::HomeViewModel>(std::move(stacking));

    // A saved share waits to send the user back.
    offerClipboard(QStringLiteral("https://shared.example/"));
    // The plain view model does the saving. The other one learns of the pending return through the
    // intake they share.
    vm->acceptClipboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return container->shareIntake().returnPending(); }));
    // This desktop window has nothing under it: no arrow, also after the editor or any other page.
    EXPECT_FALSE(vm->returnPending());
    // Where the platform can go back, the arrow shows until it is used.
    EXPECT_TRUE(stacked->returnPending());
    QSignalSpy changes(stacked.get(), &qm::HomeViewModel::returnPendingChanged);
    stacked->goBackToSharingApp();
    // The arrow goes away at once, before the return itself has finished, so a second tap finds
    // nothing to use.
    EXPECT_FALSE(stacked->returnPending());
    EXPECT_EQ(changes.size(), 1);
    // Going back runs as a task of its own, so the counter is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return returns == 1; }));
}

// A copied document or image path goes to the share intake like a file dropped onto the window.
class HomeClipboardFileTest : public HomeViewModelTest {
protected:
    // A file of `bytes` bytes (a text of `contents` when given) in a folder of its own.
    QString makeFile(const QString& name, const QByteArray& contents, qint64 bytes = -1) {
        const QString dir = qmtest::tempRoot() + QStringLiteral("/copied");
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + name;
        QFile file(path);
        // A function that returns a value cannot use ASSERT_TRUE, so a failed open is recorded and
        // the function goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Resizing keeps the contents at the start and sets the length without a buffer of that
        // size in memory. With the default of -1 the file stays as it was written.
        if (bytes >= 0)
            file.resize(bytes);
        // The file object goes out of scope here, which flushes and closes it before the caller
        // uses the path.
        return path;
    }
    std::optional<qm::LinkEntity> onlyListedLink() {
        // Also ends here when the list holds more than one row, so a file that was stored twice is
        // reported as a missing link.
        if (!waitForListRows(1))
            return std::nullopt;
        const QString id = container->linkListState().list().ids().first();
        return qmtest::runTask(container->linkRepository().getLinkById(id, kUser));
    }
};

TEST_F(HomeClipboardFileTest, ACopiedDocumentIsStoredThroughTheIntake) {
    prefs->setInt(qm::ShareBehaviourNotifier::kPrefsKey, int(qm::ShareBehaviour::directAdd));
    start();
    auto vm = makeViewModel();
    // The spy is attached before the offer is accepted, so a notice sent early cannot be missed.
    QSignalSpy notices(&container->shareIntake(), &qm::ShareIntakeReactions::snackRequested);
    const QString path = makeFile(QStringLiteral("Reading list.md"), "# Reading list\n\nOne book a month.\n");
    // Copied from a file manager: a file address with an encoded blank.
    offerClipboard(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    EXPECT_EQ(vm->clipboardType(), QStringLiteral("document"));

    vm->acceptClipboard();
    EXPECT_FALSE(vm->clipboardOffered());
    const std::optional<qm::LinkEntity> saved = onlyListedLink();
    ASSERT_TRUE(saved);
    // The offer only spoke of a "document". The stored type is finer and names Markdown, the
    // format of the .md file.
    EXPECT_EQ(saved->sourceType(), QStringLiteral("document_markdown"));
    ASSERT_TRUE(saved->localMediaPath());
    // The intake keeps its own copy; the copied file stays where it was.
    EXPECT_NE(*saved->localMediaPath(), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(pushed.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices.first().at(0).toString(), texts().shareSavedSnackbar(saved->title()));
}

TEST_F(HomeClipboardFileTest, ACopiedImageOpensThePrefilledEditorWhenTheUserWantsTheDialog) {
    prefs->setInt(qm::ShareBehaviourNotifier::kPrefsKey, int(qm::ShareBehaviour::showDialog));
    start();
    auto vm = makeViewModel();
    // The first eight bytes are the PNG signature, so the file is an image by its content as well
    // as by its name. The length is passed explicitly.
    const QString path = makeFile(QStringLiteral("screenshot.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + "pixels");
    // A plain path this time, where the test above used a file address. Both forms have to be
    // recognised.
    offerClipboard(path);
    EXPECT_EQ(vm->clipboardType(), QStringLiteral("image"));
    vm->acceptClipboard();
    qm::AddLinkSessionNotifier& session = container->addLinkSession();
    // A file's prefill arrives in the editor session's state, after the intake has handled the
    // file. A copied web link is different: its prefill travels with the pushed page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.state().activePrefill.has_value(); }));
    const qm::PendingAddLinkPrefill prefill = *session.state().activePrefill;
    EXPECT_TRUE(prefill.hasAttachment);
    ASSERT_TRUE(prefill.attachmentPath);
    EXPECT_EQ(prefill.sourceType, QStringLiteral("image"));
}

// Takes the failures in the order in which a file can meet them: it cannot be found, the intake
// refuses its size, and the storing itself throws.
TEST_F(HomeClipboardFileTest, AFileThatCannotBeStoredIsReportedNeverDroppedQuietly) {
    prefs->setInt(qm::ShareBehaviourNotifier::kPrefsKey, int(qm::ShareBehaviour::directAdd));
    start();
    auto vm = makeViewModel();
    QSignalSpy notices(&container->shareIntake(), &qm::ShareIntakeReactions::snackRequested);

    // Named but not there (or not a path of this machine): the screen says so at once.
    for (const QString& text : {qmtest::tempRoot() + QStringLiteral("/gone/report.pdf"), QStringLiteral("report.pdf"),
                                QStringLiteral("file://fileserver/share/report.pdf")}) {
        // Cleared on each pass, so the count of one below belongs to the current text.
        prompter.snackBars.clear();
        offerClipboard(text);
        vm->acceptClipboard();
        EXPECT_FALSE(vm->clipboardOffered()) << text.toStdString();
        // Checked without a wait: a file that is not there must be reported before
        // acceptClipboard() returns.
        ASSERT_EQ(prompter.snackBarTexts().size(), 1) << text.toStdString();
        EXPECT_EQ(prompter.snackBarTexts().first(), texts().homeClipboardFileMissing()) << text.toStdString();
        EXPECT_TRUE(prompter.snackBars.first().isError) << text.toStdString();
    }

    // Above the intake's limit: the intake's own notice, and nothing stored.
    const QString large = makeFile(QStringLiteral("huge.pdf"), "%PDF-1.4\n", qm::ShareIntentService::kDocumentMaxBytes + 1);
    // The file is a single byte over the limit, the smallest size that has to be refused.
    offerClipboard(large);
    vm->acceptClipboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices.first().at(0).toString(), texts().shareTooLargeSnackbar());
    // The notice does not prove that nothing was stored, so a wrongly saved link gets a moment to
    // reach the list.
    QTest::qWait(50);
    EXPECT_EQ(container->linkListState().list().rowCount(), 0);

    // A failure of the intake itself reaches the screen's notice.
    qm::HomeServices broken = services();
    // The co_return that is never reached still makes this a coroutine. The exception is therefore
    // kept in the task and thrown where the task is awaited, not at the call.
    broken.actions.storeSharedFile = [](qm::SharedMediaRecord) -> QCoro::Task<void> {
        throw std::runtime_error("disk full");
        co_return;
    };
    auto failing = std::make_unique<qm::HomeViewModel>(std::move(broken));
    prompter.snackBars.clear();
    offerClipboard(makeFile(QStringLiteral("notes.txt"), "notes"));
    failing->acceptClipboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.snackBars.isEmpty(); }));
    // Compares only the first ten characters of the notice, so the test does not depend on how the
    // reason after them is worded.
    EXPECT_TRUE(prompter.snackBarTexts().first().startsWith(texts().homeLinkSaveFailed(QString()).left(10)));
}

// The device voice of the read-aloud bar, recording what it is asked to say.
class RecordingVoice final : public qm::ReaderSpeechEngine {
public:
    explicit RecordingVoice(QStringList* spoken) : m_spoken(spoken) {}
    void speak(const QString& text) override { m_spoken->append(text); }
    void stop() override {}
    bool pause() override { return true; }
    void setLanguage(const QString&) override {}
    void setRate(double) override {}

private:
    // Not owned. The list belongs to the test fixture, which outlives the view model and the
    // voices made for it.
    QStringList* m_spoken;
};

// All its methods are empty, so a reading started in a test plays nothing on the machine.
class SilentPlayer final : public qm::SpeechAudioPlayer {
public:
    void setFile(const QString&) override {}
    void setSpeed(double) override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
};

// Gives the tests a view model whose readings end up in a list of strings, and items with or
// without an address, a description and a summary.
class HomeLongPressTest : public HomeViewModelTest {
protected:
    std::unique_ptr<qm::HomeViewModel> makeReadingViewModel() {
        qm::HomeServices reading = services();
        // The capture copies the container's function before the assignment replaces it. Reading
        // the member inside the lambda instead would make the lambda call itself.
        reading.actions.readerServices = [this, containerReader = reading.actions.readerServices](QString linkId) {
            // The container's own services with this test's voice in place of the system's.
            qm::ArticleReaderServices reader = containerReader(linkId);
            // The voice is made later, when a reading starts, and then writes to the fixture's
            // list. The fixture must therefore outlive the view model.
            reader.makeEngine = [this] { return std::make_unique<RecordingVoice>(&spoken); };
            reader.makePlayer = [] { return std::make_unique<SilentPlayer>(); };
            return reader;
        };
        return std::make_unique<qm::HomeViewModel>(std::move(reading));
    }
    QString saveItem(const QString& title, const QString& sourceType, std::optional<QString> description,
                     std::optional<QString> summary = std::nullopt) {
        qm::LinkEntity::Fields fields;
        fields.id = QStringLiteral("item-%1").arg(++nextId);
        fields.userId = kUser;
        fields.workspaceId = kUser;
        // Only web items get an address. A file capture has none, which is why its menu lacks
        // Open.
        fields.url = sourceType == QLatin1String("web") ? std::optional<QString>(QStringLiteral("https://read.example/") + fields.id)
                                                        : std::nullopt;
        fields.title = title;
        fields.sourceType = sourceType;
        fields.description = std::move(description);
        fields.contentSummary = std::move(summary);
        // The counter was raised for the id above and also serves as the age: the first item is 1
        // s old, the second 2 s, so no two share a creation time.
        fields.createdAt = clock.now().addSecs(-nextId);
        fields.updatedAt = fields.createdAt;
        return qmtest::runTask(container->linkRepository().saveLink(qm::LinkEntity(fields)));
    }
    QStringList spoken;
};

// The four items cover the choice: a long description is read, a short one gives way to the
// summary, no text at all opens the menu, and a document opens it even though it has text.
TEST_F(HomeLongPressTest, ALinkWithTextToReadStartsTheReadAloudBarOthersOpenTheMenu) {
    start();
    const QString article = saveItem(QStringLiteral("Article"), QStringLiteral("web"),
                                     QStringLiteral("A description long enough to be worth reading out loud."));
    const QString summarized = saveItem(QStringLiteral("Summarized"), QStringLiteral("web"), QStringLiteral("Short."),
                                        QStringLiteral("The summary is read when the description is short."));
    const QString bare = saveItem(QStringLiteral("Bare"), QStringLiteral("web"), std::nullopt);
    const QString document = saveItem(QStringLiteral("Document"), QStringLiteral("document_pdf"),
                                      QStringLiteral("A document's text is never read aloud from the home list."));
    auto vm = makeReadingViewModel();
    ASSERT_TRUE(waitForListRows(4));

    struct Case {
        QString id;
        bool reads;
        QString firstWords;
    } cases[] = {{article, true, QStringLiteral("A description long enough")},
                 {summarized, true, QStringLiteral("The summary is read")},
                 {bare, false, {}},
                 {document, false, {}}};
    for (const Case& c : cases) {
        prompter.menus.clear();
        spoken.clear();
        qmtest::runTask(vm->longPressNow(c.id, QPointF(20, 30)));
        if (c.reads) {
            ASSERT_NE(vm->reader(), nullptr) << c.id.toStdString();
            EXPECT_TRUE(prompter.menus.isEmpty()) << c.id.toStdString();
            // The bar exists as soon as the long press has been handled, but the first words may
            // be spoken later.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !spoken.isEmpty(); })) << c.id.toStdString();
            EXPECT_TRUE(spoken.first().startsWith(c.firstWords)) << spoken.first().toStdString();
        } else {
            // The reader is not expected to be null here, because the bar opened for an earlier
            // item stays.
            EXPECT_EQ(prompter.menus.size(), 1) << c.id.toStdString();
        }
    }
    // The menu of a file capture has no "Open": it has no address.
    ASSERT_EQ(prompter.menus.size(), 1);
    // The menus are cleared on each pass, so this one belongs to the document, the last case. Four
    // entries are the five of a web link without Open.
    EXPECT_EQ(prompter.menus.first().size(), 4);
    // A link without text left the bar of the link before alone.
    EXPECT_NE(vm->reader(), nullptr);
}

TEST_F(HomeLongPressTest, EndReadClosesTheBarAndMarksTheLinkReadACancelledReadingDoesNot) {
    start();
    const QString first = saveItem(QStringLiteral("First"), QStringLiteral("web"),
                                   QStringLiteral("The first article has a description long enough to read."));
    const QString second = saveItem(QStringLiteral("Second"), QStringLiteral("web"),
                                    QStringLiteral("The second article has a description long enough to read."));
    auto vm = makeReadingViewModel();
    ASSERT_TRUE(waitForListRows(2));
    // Counts each time the bar appears, changes or goes away. The total is checked near the end of
    // the test.
    QSignalSpy readerChanges(vm.get(), &qm::HomeViewModel::readerChanged);

    qmtest::runTask(vm->longPressNow(first, {}));
    ASSERT_NE(vm->reader(), nullptr);
    EXPECT_EQ(vm->reader()->title(), QStringLiteral("First"));
    // Another long press replaces the bar; the first link does not count as read.
    qmtest::runTask(vm->longPressNow(second, {}));
    ASSERT_NE(vm->reader(), nullptr);
    EXPECT_EQ(vm->reader()->title(), QStringLiteral("Second"));
    // Closes the bar without finishing the article, so the second link must stay unread.
    vm->reader()->closeNotice();
    EXPECT_EQ(vm->reader(), nullptr);

    qmtest::runTask(vm->longPressNow(first, {}));
    ASSERT_NE(vm->reader(), nullptr);
    vm->reader()->endRead();
    EXPECT_EQ(vm->reader(), nullptr);
    // One signal for each step: First opens, Second replaces it, the bar closes, First opens
    // again, and endRead() closes it. Replacing a bar counts once, not as a close and an open.
    EXPECT_EQ(readerChanges.size(), 5);
    auto isRead = [&](const QString& id) {
        return qmtest::runTask(container->linkRepository().getLinkById(id, kUser))->isRead();
    };
    // endRead() closes the bar at once, while the mark is stored afterwards, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isRead(first); }));
    // Checked after the first link's mark has been stored. Second was closed long before that, so
    // a mark set by closing would most likely have been seen by now.
    EXPECT_FALSE(isRead(second));
}

} // namespace
