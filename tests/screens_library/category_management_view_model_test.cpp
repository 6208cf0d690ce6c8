// The category screen over the real tags-and-categories state: its views, its rows (icon, colour, count)
// and counts that follow writes.
#include "library_screen_fixture.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme.h"
#include "app/theme/theme_color_roles.h"
#include "data/database/daos/links_dao.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/library/category_management_view_model.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include "fakes/fake_category_repository.h"
#include "fakes/fake_tag_repository.h"

#include <QSignalSpy>

namespace qmtest {
namespace {

using Role = qm::CategoryTileListModel::Role;

// The screen reads the application's theme; its light scheme unless a test switches it.
class CategoryScreenTest : public LibraryScreenTest {
protected:
    // The theme is one instance shared by the whole test process, so the mode found here is kept
    // and put back in TearDown. Without the fixed light mode the expected fallback colour would
    // depend on whichever mode was set before.
    void SetUp() override {
        LibraryScreenTest::SetUp();
        modeBefore = qm::Theme::instance().mode();
        qm::Theme::instance().setMode(qm::Theme::Mode::Light);
        // Read from the light scheme itself rather than the current one, so it still names the
        // light outline after a test has switched to dark.
        lightOutline = qm::Theme::instance().lightScheme()->outline;
    }
    void TearDown() override {
        qm::Theme::instance().setMode(modeBefore);
        LibraryScreenTest::TearDown();
    }
    // Called by each test after it has written its rows. The view model borrows the prompter,
    // platform and catalogue of the fixture, so it must not outlive them; as a local of the test
    // body it goes before TearDown.
    std::unique_ptr<qm::CategoryManagementViewModel> make() {
        return std::make_unique<qm::CategoryManagementViewModel>(prompter, platform, *catalog,
                                                                 qm::ThemeColorRoles::instance());
    }
    QVariant at(qm::CategoryManagementViewModel& vm, int row, Role role) {
        return vm.categories()->data(vm.categories()->index(row), role);
    }
    // Finds a row by id so that the checks do not depend on the order of the list. Gives -1 while
    // the id is not listed.
    int rowOf(qm::CategoryManagementViewModel& vm, const QString& id) {
        for (int row = 0; row < vm.categories()->rowCount(); ++row)
            if (at(vm, row, Role::IdRole).toString() == id)
                return row;
        return -1;
    }

    qm::Theme::Mode modeBefore = qm::Theme::Mode::System;
    QColor lightOutline;
};

// The three categories differ in how colour and icon are stored: a plain colour with a known icon,
// a colour with its own alpha and a wrongly cased icon, and a colour that cannot be read with no
// icon at all.
TEST_F(CategoryScreenTest, LoadsThenListsEveryCategoryWithIconColourAndCount) {
    putCategory(QStringLiteral("c1"), QStringLiteral("Travel plans"), QStringLiteral("#1E88E5"),
                QStringLiteral("travel"));
    // Eight digits without a hash: the first two, 80, are the alpha and must survive into the
    // tint.
    putCategory(QStringLiteral("c2"), QStringLiteral("Work"), QStringLiteral("801E88E5"), QStringLiteral("Travel"));
    putCategory(QStringLiteral("c3"), QStringLiteral("Odd"), QStringLiteral("blue"), std::nullopt);
    // One link for c1, two for c2 and none for c3, which covers the singular, the plural and zero.
    insertAll({{.id = "l1", .workspace = kUser, .title = "a", .category = "c1"},
               {.id = "l2", .workspace = kUser, .title = "b", .category = "c2"},
               {.id = "l3", .workspace = kUser, .title = "c", .category = "c2"}});
    auto vm = make();
    // Every write has been read once the last category carries its count.
    ASSERT_TRUE(waitFor([&] {
        // The row count is tested first, so rowOf is asked for c2 only once all three rows are
        // there.
        return vm->categories()->rowCount() == 3 &&
               at(*vm, rowOf(*vm, QStringLiteral("c2")), Role::LinkCountTextRole) == QStringLiteral("2 links");
    }));
    EXPECT_EQ(vm->viewKey(), QStringLiteral("categories-list"));

    const int travel = rowOf(*vm, QStringLiteral("c1"));
    const int work = rowOf(*vm, QStringLiteral("c2"));
    const int odd = rowOf(*vm, QStringLiteral("c3"));
    EXPECT_EQ(at(*vm, travel, Role::NameRole).toString(), QStringLiteral("Travel plans"));
    EXPECT_EQ(at(*vm, travel, Role::IconRole).toString(), QStringLiteral("flight"));
    EXPECT_EQ(at(*vm, work, Role::IconRole).toString(), QStringLiteral("folder")); // names match exactly
    EXPECT_EQ(at(*vm, odd, Role::IconRole).toString(), QStringLiteral("folder"));
    // rgba() packs alpha first, so six stored digits come out fully opaque with FF in front.
    EXPECT_EQ(at(*vm, travel, Role::TintRole).value<QColor>().rgba(), 0xFF1E88E5u);
    // The background is the same colour at alpha 0x1E, which is 30 of 255.
    EXPECT_EQ(at(*vm, travel, Role::TintBackgroundRole).value<QColor>().rgba(), 0x1E1E88E5u);
    EXPECT_EQ(at(*vm, work, Role::TintRole).value<QColor>().rgba(), 0x801E88E5u);
    // A colour that cannot be read falls back to the outline of the theme's scheme.
    EXPECT_EQ(at(*vm, odd, Role::TintRole).value<QColor>(), lightOutline);
    const qm::AppLocalizations& texts = qm::L10n::instance().current();
    EXPECT_EQ(at(*vm, travel, Role::LinkCountTextRole).toString(), texts.categoriesLinkCount(1));
    EXPECT_EQ(at(*vm, travel, Role::LinkCountTextRole).toString(), QStringLiteral("1 link"));
    EXPECT_EQ(at(*vm, work, Role::LinkCountTextRole).toString(), QStringLiteral("2 links"));
    EXPECT_EQ(at(*vm, odd, Role::LinkCountTextRole).toString(), QStringLiteral("0 links"));
}

TEST_F(CategoryScreenTest, AThemeChangeDrawsTheFallbackColourAgain) {
    putCategory(QStringLiteral("c1"), QStringLiteral("Odd"), QStringLiteral("blue"));
    auto vm = make();
    ASSERT_TRUE(waitFor([&] { return vm->categories()->rowCount() == 1; }));
    EXPECT_EQ(at(*vm, 0, Role::TintRole).value<QColor>(), lightOutline);
    // Attached after the list has loaded, so signals from loading cannot satisfy the check below.
    QSignalSpy redrawn(vm->categories(), &QAbstractItemModel::dataChanged);

    qm::Theme::instance().setMode(qm::Theme::Mode::Dark);
    // There is no wait here: the model must announce the change before setMode returns.
    ASSERT_FALSE(redrawn.isEmpty());
    const QColor darkOutline = qm::Theme::instance().scheme()->outline;
    // If both schemes had the same outline, the next check would pass even with a stale colour.
    ASSERT_NE(darkOutline, lightOutline);
    EXPECT_EQ(at(*vm, 0, Role::TintRole).value<QColor>(), darkOutline);
    QColor pale = darkOutline;
    // The fallback gets the same alpha of 30 as a stored colour does.
    pale.setAlpha(30);
    EXPECT_EQ(at(*vm, 0, Role::TintBackgroundRole).value<QColor>(), pale);
}

// The view model is never told to reload here; the new counts have to arrive through the
// catalogue, which follows the database.
TEST_F(CategoryScreenTest, CountsFollowWritesToTheLinks) {
    putCategory(QStringLiteral("c1"), QStringLiteral("Reading"));
    insert({.id = "l1", .workspace = kUser, .title = "a", .category = "c1"});
    auto vm = make();
    ASSERT_TRUE(waitFor([&] {
        return vm->categories()->rowCount() == 1 &&
               at(*vm, 0, Role::LinkCountTextRole).toString() == QStringLiteral("1 link");
    }));

    insert({.id = "l2", .workspace = kUser, .title = "b", .category = "c1"});
    ASSERT_TRUE(waitFor([&] { return at(*vm, 0, Role::LinkCountTextRole).toString() == QStringLiteral("2 links"); }));
    // A link of another workspace does not count in the personal scope.
    insert({.id = "l3", .workspace = kTeam, .title = "c", .category = "c1"});
    // The row stays in the table and is only flagged as deleted. This also proves the team link is
    // left out: l1 and l2 made 2, and losing l1 gives 1, whereas counting l3 as well would settle
    // at 2 and the wait would fail.
    exec(QStringLiteral("UPDATE links SET is_deleted = 1 WHERE id = 'l1'"));
    ASSERT_TRUE(waitFor([&] { return at(*vm, 0, Role::LinkCountTextRole).toString() == QStringLiteral("1 link"); }));
}

TEST_F(CategoryScreenTest, AnEmptyCatalogueShowsTheEmptyView) {
    auto vm = make();
    ASSERT_TRUE(waitFor([&] { return vm->viewKey() == QStringLiteral("categories-empty"); }));
    EXPECT_EQ(vm->categories()->rowCount(), 0);
}

TEST_F(CategoryScreenTest, AFailingListShowsItsErrorAndRetryReadsAgain) {
    putCategory(QStringLiteral("c1"), QStringLiteral("Reading"));
    auto vm = make();
    ASSERT_TRUE(waitFor([&] { return vm->categories()->rowCount() == 1; }));
    // With the table renamed, the next read of the categories fails. The row is kept under the
    // other name, which is why one category is back at the end without being written again.
    exec(QStringLiteral("ALTER TABLE categories RENAME TO categories_away"));
    vm->retry();
    ASSERT_TRUE(waitFor([&] { return vm->viewKey() == QStringLiteral("categories-error"); }));
    EXPECT_FALSE(vm->errorText().isEmpty());
    exec(QStringLiteral("ALTER TABLE categories_away RENAME TO categories"));
    vm->retry();
    ASSERT_TRUE(waitFor([&] { return vm->viewKey() == QStringLiteral("categories-list"); }));
    // A successful read must also clear the old message, not just switch the view.
    EXPECT_EQ(vm->errorText(), QString());
    EXPECT_EQ(vm->categories()->rowCount(), 1);
}

// Uses only static functions, so no fixture is needed. The glyph is not always the stored name:
// sports, travel and shopping map to others. A missing, empty, unknown, differently cased or
// space-padded name gives the folder.
TEST(CategoryScreenIcons, ResolvesTheTableExactlyAndFallsBackToTheFolder) {
    const QList<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, "folder"},          {QString("folder"), "folder"},   {QString("work"), "work"},
        {QString("code"), "code"},         {QString("school"), "school"},   {QString("science"), "science"},
        {QString("music_note"), "music_note"}, {QString("sports"), "sports_soccer"},
        {QString("restaurant"), "restaurant"}, {QString("travel"), "flight"},
        {QString("shopping"), "shopping_bag"}, {QString("star"), "star"},   {QString("bookmark"), "bookmark"},
        {QString("Travel"), "folder"},     {QString(" travel"), "folder"},  {QString(""), "folder"},
        {QString("rocket"), "folder"},
    };
    for (const auto& [name, glyph] : cases)
        EXPECT_EQ(qm::CategoryManagementViewModel::iconGlyph(name), glyph) << name.value_or("<none>").toStdString();
    EXPECT_EQ(qm::CategoryManagementViewModel::linkCountText(1), QStringLiteral("1 link"));
    // Only 1 takes the singular; zero reads as a plural.
    EXPECT_EQ(qm::CategoryManagementViewModel::linkCountText(0), QStringLiteral("0 links"));
    EXPECT_EQ(qm::CategoryManagementViewModel::linkCountText(12), QStringLiteral("12 links"));
}

} // namespace
} // namespace qmtest
