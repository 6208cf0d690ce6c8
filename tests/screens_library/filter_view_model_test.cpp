// The filter screen over the real list state, tags and categories: the rules between favourites and the
// other choices, the counts, Reset All, and the category and tag sections with their quick searches.
#include "library_screen_fixture.h"

#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_flag_notifier.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/library/filter_view_model.h"
#include "support/wait_for.h"

namespace qmtest {
namespace {

using qm::ContentType;
using qm::LinkFilter;

// Three categories and two links, with c-trav left without a link. The tags are not written
// separately: the two awaited below come from the links that name them.
class FilterViewModelTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        LibraryScreenTest::SetUp();
        putCategory(QStringLiteral("c-read"), QStringLiteral("Reading"));
        putCategory(QStringLiteral("c-cook"), QStringLiteral("Cooking"));
        putCategory(QStringLiteral("c-trav"), QStringLiteral("Travel"));
        insertAll({{.id = "l1", .workspace = kUser, .title = "one", .category = "c-read", .tags = {"tg-a"}},
                   {.id = "l2", .workspace = kUser, .title = "two", .category = "c-cook", .tags = {"tg-b"}}});
        // The view model works on the notifiers owned by the list state, so a choice made on the
        // screen can be checked in the shared filter.
        vm = std::make_unique<qm::FilterViewModel>(
            prompter, platform,
            qm::FilterViewModel::Filters{state->filter(), state->privateOnly(), state->sort(), *catalog}, nullptr);
        // The tests tap and check without waiting, so both lists must be there first; until then
        // the sections report that they are loading.
        ASSERT_TRUE(waitFor([&] { return catalog->categories().size() == 3 && catalog->tags().size() == 2; }));
    }

    // Reads the shared state rather than the view model, so the checks see what the rest of the
    // library would see.
    const LinkFilter& filter() const { return state->filter().filter(); }

    // Leaving the screen on Apply is tested over the application's router (library_navigation_test.cpp).
    std::unique_ptr<qm::FilterViewModel> vm;
};

TEST_F(FilterViewModelTest, FavouritesExcludeTheOtherChoicesAndTheCountFollows) {
    vm->chooseCategory(QStringLiteral("c-read"));
    vm->chooseTag(QStringLiteral("tg-a"));
    vm->chooseContentType(QStringLiteral("video"));
    // Category, tag and content type count one each, which makes 3.
    EXPECT_EQ(vm->activeFilterCount(), 3);
    EXPECT_EQ(vm->activeFilterText(), qm::L10n::instance().current().filterActiveCount(3));

    vm->toggleFavorites();
    // Comparing the whole filter shows that the category, tag and type are all gone, not merely
    // that the flag is set.
    EXPECT_EQ(filter(), (LinkFilter{.favoritesOnly = true}));
    EXPECT_TRUE(vm->favoritesOnly());
    EXPECT_EQ(vm->activeFilterCount(), 1);
    EXPECT_EQ(vm->activeFilterText(), QStringLiteral("1 filter active")); // singular
    // The empty key stands for the "all" chip, which is selected whenever no category is chosen.
    EXPECT_EQ(vm->categories()->selectedKeys(), QStringList{QString()}); // "all" again
    EXPECT_EQ(vm->contentTypes()->selectedKeys(), QStringList{QString()});

    vm->chooseContentType(QStringLiteral("image")); // a type keeps favourites
    EXPECT_TRUE(filter().favoritesOnly);
    EXPECT_EQ(filter().contentType, ContentType::image);
    vm->chooseCategory(QStringLiteral("c-cook")); // a category turns them off
    EXPECT_FALSE(filter().favoritesOnly);
    EXPECT_EQ(filter().categoryId, QStringLiteral("c-cook"));
    EXPECT_EQ(filter().contentType, ContentType::image);
    // Turning favourites on again drops c-cook and the image type, so the tag chosen next starts
    // from favourites alone.
    vm->toggleFavorites();
    vm->chooseTag(QStringLiteral("tg-b")); // so does a tag
    EXPECT_FALSE(filter().favoritesOnly);
    // The first toggle clears tg-b and sets the flag, the second lowers the flag, and so nothing
    // is left in the filter.
    vm->toggleFavorites();
    vm->toggleFavorites(); // off again: only the flag changes
    EXPECT_EQ(filter(), LinkFilter{});
    EXPECT_EQ(vm->activeFilterCount(), 0);
    EXPECT_EQ(vm->activeFilterText(), QString());
}

// The steps share one view model and run in order, so each expected filter builds on the step
// before. Moving or removing a step changes what the following ones should give.
TEST_F(FilterViewModelTest, ChipsSelectAndUnselectAsTheRowsSay) {
    const struct {
        const char* name;
        std::function<void()> tap;
        LinkFilter expected;
    } steps[] = {
        {"choose a type", [&] { vm->chooseContentType(QStringLiteral("link")); },
         {.contentType = ContentType::link}},
        {"another type replaces it", [&] { vm->chooseContentType(QStringLiteral("text")); },
         {.contentType = ContentType::text}},
        {"the selected type unselects", [&] { vm->chooseContentType(QStringLiteral("text")); }, {}},
        {"all always ends with no type", [&] { vm->chooseContentType(QString()); }, {}},
        {"a category", [&] { vm->chooseCategory(QStringLiteral("c-read")); }, {.categoryId = "c-read"}},
        {"the selected category unselects", [&] { vm->chooseCategory(QStringLiteral("c-read")); }, {}},
        {"all categories", [&] {
             // A category is chosen first so that "all" has something to clear.
             vm->chooseCategory(QStringLiteral("c-trav"));
             vm->chooseCategory(QString());
         }, {}},
        {"a tag", [&] { vm->chooseTag(QStringLiteral("tg-a")); }, {.tagIds = {"tg-a"}}},
        {"another tag replaces it, never two", [&] { vm->chooseTag(QStringLiteral("tg-b")); },
         {.tagIds = {"tg-b"}}},
        {"the selected tag clears the tags", [&] { vm->chooseTag(QStringLiteral("tg-b")); }, {}},
    };
    for (const auto& step : steps) {
        // Taken anew for each step and compared with "greater than", because the "all categories"
        // step makes two choices and may give more than one feedback.
        const int haptics = platform.haptics;
        step.tap();
        EXPECT_EQ(filter(), step.expected) << step.name;
        EXPECT_GT(platform.haptics, haptics) << step.name; // feedback with every tap
    }
    vm->chooseContentType(QStringLiteral("video"));
    // The order of the keys is the order of the chips, with "all" first.
    EXPECT_EQ(vm->contentTypes()->keys(), (QStringList{"", "link", "video", "image", "text"}));
    EXPECT_EQ(vm->contentTypes()->selectedKeys(), QStringList{"video"});
    vm->chooseTag(QStringLiteral("tg-a"));
    EXPECT_EQ(vm->tags()->selectedKeys(), QStringList{"tg-a"});
}

TEST_F(FilterViewModelTest, ResetAllClearsFilterPrivateAndSortButNotFilesOnlyAndStaysOpen) {
    vm->chooseCategory(QStringLiteral("c-read"));
    vm->chooseContentType(QStringLiteral("video"));
    vm->togglePrivateOnly();
    EXPECT_TRUE(vm->privateOnly());
    // The switch is written to the preferences as well as held in memory, so Reset All has to undo
    // both.
    EXPECT_EQ(prefs->getBool(qm::LinkFlagNotifier::kPrivateLinksKey), true);
    // Set on the state directly, since the view model is not given the files-only flag and so has
    // no hold on it.
    state->filesOnly().setEnabled(true);
    // Both the field and the direction differ from the default of newest first, so the reset of
    // each one shows.
    state->sort().setSort({qm::SortDirection::ascending, qm::LinkSortField::title});

    vm->resetAll();
    EXPECT_EQ(filter(), LinkFilter{});
    EXPECT_FALSE(vm->privateOnly());
    EXPECT_EQ(prefs->getBool(qm::LinkFlagNotifier::kPrivateLinksKey), false);
    EXPECT_EQ(state->sort().sort(), (qm::LinkSort{qm::SortDirection::descending, qm::LinkSortField::createdAt}));
    EXPECT_TRUE(state->filesOnly().enabled());
    vm->apply();
    EXPECT_EQ(filter(), LinkFilter{}); // Apply changes nothing
}

TEST_F(FilterViewModelTest, TheCategorySearchNarrowsTheChipsAndHidesAll) {
    EXPECT_EQ(vm->categorySection(), QStringLiteral("chips"));
    EXPECT_TRUE(vm->categorySearchVisible());
    EXPECT_EQ(vm->categories()->keys().first(), QString());
    // Three categories and the "all" chip make 4.
    EXPECT_EQ(vm->categories()->keys().size(), 4);

    // Outer spaces and case are ignored, and "all" disappears while a search is active.
    vm->setCategorySearch(QStringLiteral("  COOK "));
    EXPECT_EQ(vm->categories()->keys(), QStringList{"c-cook"});
    vm->setCategorySearch(QStringLiteral("zzz"));
    EXPECT_EQ(vm->categorySection(), QStringLiteral("noMatch"));
    // The field has to stay when nothing matches, or the search could not be changed back.
    EXPECT_TRUE(vm->categorySearchVisible());
    EXPECT_TRUE(vm->categories()->keys().isEmpty());
    vm->setCategorySearch(QString());
    EXPECT_EQ(vm->categories()->keys().first(), QString());
    // Text beyond 200 characters is cut: 300 go in and 200 are kept.
    vm->setCategorySearch(QString(300, QLatin1Char('r')));
    EXPECT_EQ(vm->categorySearch().size(), 200);

    vm->setTagSearch(QStringLiteral("TG-B"));
    EXPECT_EQ(vm->tags()->keys(), QStringList{"tg-b"});
    vm->setTagSearch(QStringLiteral("none"));
    EXPECT_EQ(vm->tagSection(), QStringLiteral("noMatch"));
}

TEST(FilterTagCloud, FontSizesGrowWithTheLinkCount) {
    // The size runs from 12 to 17 in proportion to the largest count: 5 of 10 gives 12 + 5 × 0.5 =
    // 14.5, and 1 of 4 gives 12 + 5 × 0.25 = 13.25. A largest count of 0 gives 12 whatever the
    // count, so there is no division by zero.
    const struct {
        int count;
        int largest;
        qreal size;
    } cases[] = {{10, 10, 17}, {0, 10, 12}, {5, 10, 14.5}, {0, 0, 12}, {3, 0, 12}, {1, 4, 13.25}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(qm::FilterViewModel::tagFontSize(c.count, c.largest), c.size) << c.count << "/" << c.largest;
}

// Kept apart from FilterViewModelTest because that fixture writes categories and tags and waits
// for them.
class EmptyCatalogFilterTest : public LibraryScreenTest {};

TEST_F(EmptyCatalogFilterTest, WithoutCategoriesOrTagsOnlyAllAndNoSearchFields) {
    qm::FilterViewModel vm(prompter, platform,
                           {state->filter(), state->privateOnly(), state->sort(), *catalog}, nullptr);
    // Before the lists arrive both sections wait.
    EXPECT_EQ(vm.categorySection(), QStringLiteral("loading"));
    EXPECT_EQ(vm.tagSection(), QStringLiteral("loading"));
    // An empty list looks the same before and after loading, so the wait asks the loaded flags
    // rather than the sizes.
    ASSERT_TRUE(waitFor([&] { return catalog->categoriesLoaded() && catalog->tagsLoaded(); }));
    EXPECT_EQ(vm.categorySection(), QStringLiteral("empty"));
    EXPECT_FALSE(vm.categorySearchVisible());
    EXPECT_EQ(vm.categories()->keys(), QStringList{QString()});
    EXPECT_EQ(vm.tagSection(), QStringLiteral("empty"));
    EXPECT_FALSE(vm.tagSearchVisible());
    // Unlike the categories, the tags have no "all" entry, so an empty catalogue leaves no rows.
    EXPECT_EQ(vm.tags()->rowCount(), 0);
}

} // namespace
} // namespace qmtest
