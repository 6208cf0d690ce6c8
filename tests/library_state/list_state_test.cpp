// Filters, sort, flags and search text as the screens change them, the list and search they give, the
// display preferences, and the tag and category state.
#include "library_fixture.h"
#include "live_workspace_repository.h"

#include "core/errors/app_exception.h"
#include "core/storage/preference_store.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/workspace_lists.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include "fakes/fake_category_repository.h"
#include "fakes/fake_link_repository.h"
#include "fakes/fake_tag_repository.h"

#include <QSignalSpy>

namespace qmtest {
namespace {

using qm::ContentType;
using qm::LinkFilter;

TEST(LinkFilterTest, FavouritesExcludeTheOtherChoicesAndCountsIgnoreTheFlags) {
    qm::LinkFilterNotifier notifier;
    notifier.setCategory(QStringLiteral("c"));
    notifier.setContentType(ContentType::video);
    // Each tag counts on its own: one category, one content type and three tags make the 5 below.
    notifier.setTagFilter({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(notifier.filter().activeFilterCount(), 5);
    notifier.toggleFavorites();
    // Turning favourites on drops the category, the type and the tags, so the whole filter equals
    // one that has nothing but the flag set.
    EXPECT_EQ(notifier.filter(), (LinkFilter{.favoritesOnly = true}));
    EXPECT_EQ(notifier.filter().activeFilterCount(), 1);
    notifier.setContentType(ContentType::image); // keeps favourites on
    EXPECT_TRUE(notifier.filter().favoritesOnly);
    notifier.setCategory(QStringLiteral("c")); // turns them off
    EXPECT_FALSE(notifier.filter().favoritesOnly);
    // Switching favourites on clears the category set just above, and switching it off again does
    // not bring that category back. The filter therefore ends equal to an empty one, not to the
    // one before the two toggles.
    notifier.toggleFavorites();
    notifier.toggleFavorites(); // off again: the rest stays as it was
    EXPECT_EQ(notifier.filter(), (LinkFilter{.favoritesOnly = false}));
    EXPECT_FALSE(notifier.filter().hasActiveFilters());
    // Built directly, without the notifier: one category and three tags give 4.
    EXPECT_EQ((LinkFilter{.categoryId = QStringLiteral("c"), .tagIds = {"1", "2", "3"}}).activeFilterCount(),
              4);
    // The category is passed as a getter so that a copy can be told to set it to nothing, which
    // differs from not naming it at all. On a filter without a category the result is the same
    // empty filter.
    EXPECT_EQ(LinkFilter{}.copyWith({.categoryId = qm::valueGetter<QString>(std::nullopt)}), LinkFilter{});
}

// Wires the state objects to a database, a preference file and a workspace repository. The members
// are destroyed in reverse order of declaration, so state goes first and the objects it was built
// on go last; keep a new member below whatever it refers to.
class ListStateTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        prefs = std::make_unique<qm::SettingsPreferenceStore>(tempRoot() + QStringLiteral("/prefs.ini"));
        // The creation numbers fix the default order, newest first: t1, p1, p2, p3. p2 has no
        // workspace and p1 has a capital-free title, which the scope and sort tests depend on.
        insertAll({{.id = "p1", .workspace = kUser, .title = "apple pie", .created = 3},
                   {.id = "p2", .workspace = std::nullopt, .title = "Apple tart", .created = 2},
                   {.id = "p3", .workspace = kUser, .title = "banana", .favorite = true, .created = 1},
                   {.id = "t1", .workspace = kTeam, .title = "team apple", .created = 4}});
        workspaces.put(workspace(kTeam, qm::WorkspaceEntity::kTeamKind, kUser));
        // The user is set before ActiveWorkspace is built, and build() is run to its end before
        // the list state exists, so the first list is already read for kUser.
        user.setId(kUser);
        active = std::make_unique<qm::ActiveWorkspace>(workspaces, *prefs, user, [] {});
        runTask(active->build());
        lists = std::make_unique<qm::WorkspaceLists>(workspaces, links, user);
        state = std::make_unique<qm::LinkListState>(*db, *prefs, user, *active, *lists, clock);
        // Waits for the first load, so that a test can read the ids straight away.
        settle(state->list());
    }

    std::unique_ptr<qm::PreferenceStore> prefs;
    LiveWorkspaceRepository workspaces;
    FakeLinkRepository links;
    qm::CurrentUser user;
    std::unique_ptr<qm::ActiveWorkspace> active;
    std::unique_ptr<qm::WorkspaceLists> lists;
    std::unique_ptr<qm::LinkListState> state;
};

TEST_F(ListStateTest, TheListFollowsFilterSortFlagsAndTheActiveWorkspace) {
    // p2 belongs to no workspace and still shows in the personal list, while t1, the newest of the
    // four, is left out because it belongs to the team.
    EXPECT_EQ(state->list().ids(), (QStringList{"p1", "p2", "p3"}));
    state->filter().toggleFavorites();
    settle(state->list());
    EXPECT_EQ(state->list().ids(), QStringList{"p3"});
    state->filter().clearFilters();
    // Titles are compared without regard to case. By character code "Apple tart" would come before
    // "apple pie" and the order would be p2, p1, p3.
    state->sort().setSort({qm::SortDirection::ascending, qm::LinkSortField::title});
    settle(state->list());
    EXPECT_EQ(state->list().ids(), (QStringList{"p1", "p2", "p3"}));
    // The filter and sort notifiers are not touched here; the change of workspace alone makes the
    // list read again.
    runTask(active->switchWorkspace(kTeam));
    settle(state->list());
    EXPECT_EQ(state->list().ids(), QStringList{"t1"});
    // The private-only flag is kept for the next start; clearing the filters leaves it and the sort.
    state->privateOnly().setEnabled(true);
    state->filter().clearFilters();
    EXPECT_TRUE(state->privateOnly().enabled());
    EXPECT_EQ(prefs->getBool(qm::LinkFlagNotifier::kPrivateLinksKey), true);
    EXPECT_EQ(state->sort().sort().field, qm::LinkSortField::title);
    // A second notifier on the same store stands for the next start: it has to find the flag by
    // reading the key.
    qm::LinkFlagNotifier reread(*prefs, qm::LinkFlagNotifier::kPrivateLinksKey);
    EXPECT_TRUE(reread.enabled());
}

// With the manual clock the pause is exact. "ap" is typed at 0 ms and "app" at 200 ms, which
// starts the wait anew: nothing is asked at 300 ms, nor at 499 ms, and the one query goes out at
// 500 ms.
TEST_F(ListStateTest, SearchWaitsForTypingToPauseAndQueriesOnceInTheScope) {
    state->setSearchText(QStringLiteral("ap"));
    clock.advance(std::chrono::milliseconds(200));
    state->setSearchText(QStringLiteral("app"));
    EXPECT_TRUE(state->isSearchPending());
    EXPECT_FALSE(state->searchResults().request());
    clock.advance(std::chrono::milliseconds(299));
    EXPECT_FALSE(state->searchResults().request()); // no query for "ap"
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(state->searchResults().request());
    EXPECT_EQ(state->searchResults().request()->searchText, QStringLiteral("app"));
    settle(state->searchResults());
    // "app" matches "apple pie" and "Apple tart" whatever the case; "team apple" matches too but
    // lies outside the personal scope.
    EXPECT_EQ(state->searchResults().ids(), (QStringList{"p1", "p2"}));

    // The text stays "app" through the switch. Once a full debounce has passed, the results are
    // those of the team.
    runTask(active->switchWorkspace(kTeam));
    clock.advance(qm::LinkListState::kSearchDebounce);
    settle(state->searchResults());
    EXPECT_EQ(state->searchResults().ids(), QStringList{"t1"});

    // Text of nothing but spaces counts as no search: the request and the rows go at once, without
    // the clock being moved.
    state->setSearchText(QStringLiteral("   "));
    EXPECT_FALSE(state->isSearchPending());
    EXPECT_FALSE(state->searchResults().request());
    EXPECT_EQ(state->searchResults().rowCount(), 0);
}

TEST_F(ListStateTest, WhileTheActiveWorkspaceLoadsTheScopeIsTheUsersPersonalOne) {
    // The gate must be closed before the user changes, so that the lookup for the new user is held
    // and the loading state can be observed.
    workspaces.closeGate();
    user.setId(QStringLiteral("user-w"));
    EXPECT_EQ(active->status(), qm::ActiveWorkspace::Status::loading);
    EXPECT_EQ(state->scope(), (qm::WorkspaceScope{true, QStringLiteral("user-w")}));
    // Resumes whatever is held at the gate while the fixture's objects still exist.
    workspaces.openGate();
}

TEST(DisplayPreferencesTest, StoredValuesAreReadWithTheirFallbacks) {
    // An empty optional leaves its key unwritten, which is how the first row tests the defaults.
    struct Case {
        std::optional<int> view;
        std::optional<int> theme;
        std::optional<QString> language;
        std::optional<QString> font;
        qm::ViewMode expectedView;
        qm::ThemeMode expectedTheme;
        qm::AppLanguage expectedLanguage;
        double expectedFont;
    };
    // Positions outside the enum fall back: views 3 and -1 to normal, theme 5 to System. The font
    // scale is held between 0.8 and 1.6, so "2.0" reads as 1.6 and "0.1" as 0.8, while "nan" gives
    // the default 1.2. Both "zh_HK" and "zhHk" are read as the same language, and an unknown name
    // as system.
    const QList<Case> cases{
        {{}, {}, {}, {}, qm::ViewMode::normal, qm::ThemeMode::System, qm::AppLanguage::system, 1.2},
        {3, 5, "zh_HK", "2.0", qm::ViewMode::normal, qm::ThemeMode::System, qm::AppLanguage::zhHk, 1.6},
        {-1, 2, "pt", "0.1", qm::ViewMode::normal, qm::ThemeMode::Dark, qm::AppLanguage::pt, 0.8},
        {0, 1, "klingon", "nan", qm::ViewMode::compact, qm::ThemeMode::Light, qm::AppLanguage::system, 1.2},
        {2, 0, "zhHk", "1.3", qm::ViewMode::detailed, qm::ThemeMode::System, qm::AppLanguage::zhHk, 1.3},
    };
    // The number gives each case its own file, so that no key carries over from the case before,
    // and it names the case when a check fails.
    int n = 0;
    for (const Case& c : cases) {
        qm::SettingsPreferenceStore prefs(tempRoot() + QStringLiteral("/prefs%1.ini").arg(++n));
        if (c.view)
            prefs.setInt(QStringLiteral("viewMode"), *c.view);
        if (c.theme)
            prefs.setInt(QStringLiteral("themeMode"), *c.theme);
        if (c.language)
            prefs.setString(QStringLiteral("app_language"), *c.language);
        if (c.font)
            prefs.setString(QStringLiteral("font_size_scale"), *c.font);
        // Built after the writes, since this test is about values found in the store at the start.
        qm::DisplayPreferences display(prefs);
        EXPECT_EQ(display.viewMode(), c.expectedView) << n;
        EXPECT_EQ(display.themeMode(), c.expectedTheme) << n;
        EXPECT_EQ(display.language(), c.expectedLanguage) << n;
        EXPECT_DOUBLE_EQ(display.fontSizeScale(), c.expectedFont) << n;
    }
    EXPECT_EQ(qm::localeOf(qm::AppLanguage::zhHk)->name(), QStringLiteral("zh_HK"));
    EXPECT_EQ(qm::localeOf(qm::AppLanguage::pt)->language(), QLocale::Portuguese);
    // Following the system means having no locale of its own, so callers must check before they
    // dereference the result.
    EXPECT_FALSE(qm::localeOf(qm::AppLanguage::system));
    // Pins the size of the list: adding or removing a language means changing this number.
    EXPECT_EQ(qm::selectableLanguages().size(), 12);
}

TEST(DisplayPreferencesTest, ChoicesAreStoredInTheirForms) {
    qm::SettingsPreferenceStore prefs(tempRoot() + QStringLiteral("/prefs.ini"));
    qm::DisplayPreferences display(prefs);
    display.setLanguage(qm::AppLanguage::zhHk);
    // The language is stored by its locale name, not by its enum name or position, and following
    // the system is stored as a word of its own.
    EXPECT_EQ(prefs.getString(QStringLiteral("app_language")), QStringLiteral("zh_HK"));
    display.setLanguage(qm::AppLanguage::system);
    EXPECT_EQ(prefs.getString(QStringLiteral("app_language")), QStringLiteral("system"));
    display.setFontSizeScale(2.0);
    EXPECT_DOUBLE_EQ(display.fontSizeScale(), 1.6);
    // NaN cannot be clamped by comparison, so it gives the default 1.2 and does not keep the 1.6
    // set just before.
    display.setFontSizeScale(std::nan(""));
    EXPECT_DOUBLE_EQ(display.fontSizeScale(), 1.2);
    display.setViewMode(qm::ViewMode::detailed);
    EXPECT_EQ(prefs.getInt(QStringLiteral("viewMode")), 2);
    // A second object on the same store reads 1.2, so the 1.6 stored earlier has been replaced as
    // well.
    EXPECT_DOUBLE_EQ(qm::DisplayPreferences(prefs).fontSizeScale(), 1.2);
}

// QML and the settings screen speak of the theme mode by its stored position (0 system, 1 light, 2 dark).
TEST(DisplayPreferencesTest, TheThemeModePropertyTakesAndGivesTheStoredPositions) {
    qm::SettingsPreferenceStore prefs(tempRoot() + QStringLiteral("/prefs-theme.ini"));
    qm::DisplayPreferences display(prefs);
    // The spy is attached before the first change, so the count of 1 below covers exactly one set.
    QSignalSpy changed(&display, &qm::DisplayPreferences::themeModeChanged);
    // setProperty returns false when the value cannot be converted, hence the assertion before the
    // results are looked at.
    ASSERT_TRUE(display.setProperty("themeMode", 2));
    EXPECT_EQ(display.themeMode(), qm::ThemeMode::Dark);
    EXPECT_EQ(display.property("themeMode").toInt(), 2);
    EXPECT_EQ(prefs.getInt(QStringLiteral("themeMode")), 2);
    EXPECT_EQ(changed.count(), 1);
    // The property also takes the enum's key as text.
    ASSERT_TRUE(display.setProperty("themeMode", QStringLiteral("Light")));
    EXPECT_EQ(display.themeMode(), qm::ThemeMode::Light);
    EXPECT_EQ(qm::DisplayPreferences(prefs).themeMode(), qm::ThemeMode::Light);
}

TEST_F(ListStateTest, TagsAndCategoriesFollowTheScopeAndTheTagActionKeepsItsError) {
    FakeTagRepository tags;
    FakeCategoryRepository categories;
    // All three tags have the same owner, so the workspace alone decides which are listed; "loose"
    // has none and counts as personal.
    tags.seed(qm::TagEntity({.id = "personal", .userId = kUser, .name = "p", .workspaceId = kUser}));
    tags.seed(qm::TagEntity({.id = "loose", .userId = kUser, .name = "l"}));
    tags.seed(qm::TagEntity({.id = "team", .userId = kUser, .name = "t", .workspaceId = kTeam}));
    qm::TagCategoryState tagState(tags, categories, user, *active, *lists);
    // Without this link to the database the insert below would not cause the counts to be read
    // again.
    tagState.followDatabase(*db);
    auto tagIds = [&] {
        QStringList ids;
        for (const auto& tag : tagState.tags())
            ids << tag.id();
        // Sorted because the order of the tags is not what is tested here.
        ids.sort();
        return ids;
    };
    EXPECT_EQ(tagIds(), (QStringList{"loose", "personal"}));
    runTask(active->switchWorkspace(kTeam));
    EXPECT_EQ(tagIds(), QStringList{"team"});
    // A write to the links reads the counts again.
    const int before = categories.calls.count(QStringLiteral("watchAll"));
    insert({.id = "x", .workspace = kTeam, .title = "x", .created = 9});
    // The notice of the write is delivered through the event loop, so it has to run before the
    // calls are counted.
    QCoreApplication::processEvents();
    // More calls than before is enough; the exact number is left open.
    EXPECT_GT(categories.calls.count(QStringLiteral("watchAll")), before);

    qm::TagActionsNotifier actions(tags);
    runTask(actions.setTagsForLink(QStringLiteral("x"), {}));
    EXPECT_EQ(actions.status(), qm::TagActionsNotifier::Status::done);
    // Makes just the next call of that name throw, so the earlier call could end as done.
    tags.failures.failNext(
        QStringLiteral("setTagsForLink"),
        std::make_exception_ptr(qm::DatabaseException(QStringLiteral("Failed to set tags for link"))));
    // The exception does not leave the task, or the test would stop here; it shows as the error
    // status.
    runTask(actions.setTagsForLink(QStringLiteral("x"), {QStringLiteral("team")}));
    EXPECT_EQ(actions.status(), qm::TagActionsNotifier::Status::error);
}

} // namespace
} // namespace qmtest
