// The search screen over the real list state and database: the shared query, the debounce, the body it
// shows, superseded searches, and opening a result.
#include "library_screen_fixture.h"

#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_state.h"
#include "presentation/view_models/library/search_view_model.h"
#include "presentation/widgets/link/windowed_link_model.h"
#include "support/run_task.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

namespace qmtest {
namespace {

using namespace std::chrono_literals;

class SearchViewModelTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        LibraryScreenTest::SetUp();
        insertAll({{.id = "a1", .workspace = kUser, .title = "Apple pie recipe", .created = 3},
                   {.id = "a2", .workspace = kUser, .title = "Banana bread",
                    .description = "better with apple", .created = 2},
                   {.id = "c1", .workspace = kUser, .title = "Cherry", .url = "https://example.com/50%_off",
                    .created = 1},
                   {.id = "t1", .workspace = kTeam, .title = "team apple", .created = 4}});
    }

    // Where a tapped result goes is tested over the application's router (library_navigation_test.cpp).
    std::unique_ptr<qm::SearchViewModel> make() {
        return std::make_unique<qm::SearchViewModel>(*services, *state, nullptr, nullptr);
    }

    // The query's results once the debounce has passed and every read is shown.
    QStringList resultsOf(qm::SearchViewModel& vm, const QString& query) {
        vm.setQuery(query);
        clock.advance(qm::LinkListState::kSearchDebounce);
        settle(state->searchResults());
        return state->searchResults().ids();
    }
};

TEST_F(SearchViewModelTest, QuickTypingGivesOneQueryThreeHundredMillisecondsAfterTheLastKeystroke) {
    auto vm = make();
    QSignalSpy loading(&state->searchResults(), &qm::LinkListModel::loadingChanged);
    vm->setQuery(QStringLiteral("a"));
    clock.advance(90ms);
    vm->setQuery(QStringLiteral("ap"));
    clock.advance(90ms);
    vm->setQuery(QStringLiteral("app"));
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-loading"));
    clock.advance(299ms);
    EXPECT_FALSE(state->searchResults().request()); // nothing asked yet
    clock.advance(1ms);
    ASSERT_TRUE(state->searchResults().request());
    EXPECT_EQ(state->searchResults().request()->searchText, QStringLiteral("app"));
    settle(state->searchResults());
    // One request means one switch into loading and one out of it.
    EXPECT_EQ(loading.count(), 2);
    EXPECT_EQ(state->searchResults().ids(), (QStringList{"a1", "a2"}));
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-results"));
    // The cards show the same rows.
    ASSERT_EQ(vm->windowedResults()->rowCount(), 2);
    EXPECT_EQ(vm->windowedResults()->idAt(0), QStringLiteral("a1"));
}

TEST_F(SearchViewModelTest, ABlankQueryClearsAtOnceButKeepsTheClearButton) {
    auto vm = make();
    EXPECT_EQ(resultsOf(*vm, QStringLiteral("apple")), (QStringList{"a1", "a2"}));
    vm->setQuery(QStringLiteral("   "));
    // No wait: the prompt shows and the results are gone before any time passes.
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-prompt"));
    EXPECT_FALSE(state->searchResults().request());
    EXPECT_EQ(state->searchResults().rowCount(), 0);
    EXPECT_TRUE(vm->isClearVisible()); // it tests the untrimmed text
    vm->clear();
    EXPECT_EQ(vm->query(), QString());
    EXPECT_EQ(state->searchText(), QString());
    EXPECT_FALSE(vm->isClearVisible());
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-prompt"));
}

TEST_F(SearchViewModelTest, ANewerQueryIsNeverReplacedByTheResultOfAnOlderOne) {
    auto vm = make();
    // Every list the results show must belong to the query asked for last.
    QStringList seen;
    QObject::connect(&state->searchResults(), &qm::LinkListModel::windowUpdated, vm.get(), [&] {
        seen << state->searchResults().request()->searchText.value_or(QString()) + QLatin1Char('=') +
                    state->searchResults().ids().join(QLatin1Char(','));
    });
    vm->setQuery(QStringLiteral("apple"));
    clock.advance(qm::LinkListState::kSearchDebounce); // the older read starts and is still running
    ASSERT_TRUE(state->searchResults().isLoading());
    vm->setQuery(QStringLiteral("cherry"));
    clock.advance(qm::LinkListState::kSearchDebounce);
    settle(state->searchResults());
    EXPECT_EQ(state->searchResults().ids(), QStringList{"c1"});
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-results"));
    for (const QString& shown : seen)
        EXPECT_TRUE(shown.startsWith(QStringLiteral("cherry="))) << shown.toStdString();
}

TEST_F(SearchViewModelTest, TheQueryIsSharedCutTo200AndMatchedLiterally) {
    state->setSearchText(QStringLiteral("apple")); // typed in the home list's inline search
    auto vm = make();
    EXPECT_EQ(vm->initialQuery(), QStringLiteral("apple"));
    EXPECT_EQ(vm->query(), QStringLiteral("apple"));
    EXPECT_TRUE(vm->isClearVisible());

    const QString longText = QString(250, QLatin1Char('x'));
    vm->setQuery(longText);
    EXPECT_EQ(state->searchText().size(), 200);
    // A character outside the basic plane is never cut in half.
    const QString emoji = QString(199, QLatin1Char('y')) + QStringLiteral("😀z");
    vm->setQuery(emoji);
    EXPECT_EQ(state->searchText(), QString(199, QLatin1Char('y')));

    EXPECT_EQ(resultsOf(*vm, QStringLiteral("50%_")), QStringList{"c1"});
    EXPECT_EQ(resultsOf(*vm, QStringLiteral("%")), QStringList{"c1"});
    EXPECT_EQ(resultsOf(*vm, QStringLiteral("e_p")), QStringList{});
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-empty"));
    EXPECT_EQ(resultsOf(*vm, QStringLiteral("\"apple\"")), QStringList{});
    EXPECT_EQ(resultsOf(*vm, QStringLiteral("'")), QStringList{});

    // Leaving the screen keeps the query for the home list.
    vm->setQuery(QStringLiteral("banana"));
    vm.reset();
    EXPECT_EQ(state->searchText(), QStringLiteral("banana"));
}

TEST_F(SearchViewModelTest, ALinkSavedElsewhereJoinsOpenResults) {
    auto vm = make();
    EXPECT_EQ(resultsOf(*vm, QStringLiteral("durian")), QStringList{});
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-empty"));
    insert({.id = "d/1 x", .workspace = kUser, .title = "Durian facts", .created = 9});
    settle(state->searchResults());
    EXPECT_EQ(state->searchResults().ids(), QStringList{"d/1 x"});
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-results"));
}

TEST_F(SearchViewModelTest, TypingOnKeepsTheShownResultsSteadyUnderAQuietLine) {
    auto vm = make();
    EXPECT_EQ(resultsOf(*vm, QStringLiteral("apple")), (QStringList{"a1", "a2"}));
    EXPECT_FALSE(vm->isSearching());

    // The screen as it draws the view model.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Quillmere\nSearchScreen { width: 400; height: 600 }", QUrl());
    std::unique_ptr<QObject> screen(component.createWithInitialProperties({{"viewModel", QVariant::fromValue(vm.get())}}));
    ASSERT_TRUE(screen) << component.errorString().toStdString();
    auto opacityOf = [&](const char* name) {
        QObject* view = screen->findChild<QObject*>(QString::fromLatin1(name));
        return view ? view->property("opacity").toDouble() : -1.0;
    };
    auto progressShown = [&] { return screen->findChild<QObject*>("searchProgress")->property("visible").toBool(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return opacityOf("searchResults") == 1.0; }));

    // A pause in typing: the next query waits and then reads, while the old results stay as they were.
    vm->setQuery(QStringLiteral("apple p"));
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-results"));
    EXPECT_TRUE(vm->isSearching());
    EXPECT_EQ(state->searchResults().ids(), (QStringList{"a1", "a2"}));
    QTest::qWait(400); // longer than the cross-fade
    EXPECT_EQ(opacityOf("searchResults"), 1.0);
    EXPECT_EQ(opacityOf("searchLoading"), 0.0) << "no spinner over the results";
    EXPECT_TRUE(progressShown());

    clock.advance(qm::LinkListState::kSearchDebounce);
    EXPECT_TRUE(vm->isSearching());
    settle(state->searchResults());
    EXPECT_EQ(state->searchResults().ids(), QStringList{"a1"});
    EXPECT_FALSE(vm->isSearching());
    EXPECT_FALSE(progressShown());

    // Without results yet there is nothing to keep: the loading view shows.
    vm->setQuery(QStringLiteral(" "));
    vm->setQuery(QStringLiteral("cherry"));
    EXPECT_EQ(vm->viewKey(), QStringLiteral("search-loading"));
    EXPECT_FALSE(vm->isSearching());
}

} // namespace
} // namespace qmtest
