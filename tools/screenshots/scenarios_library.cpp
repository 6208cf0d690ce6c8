/*
 * Sets up the search, filter, category and AI consent pictures. The search and filter states work
 * on the application's own list state, so they set it before the view model is built and clear it
 * again when the state's owner is destroyed. The category states run either over the fixture's
 * catalogue or over fake repositories, which keeps invented categories out of the shared library.
 * The consent states need no view model: they pass the worded texts of the request to a dialog.
 */
#include "scenarios.h"

#include "fixture_library.h"

#include "app/app_container.h"
#include "app/router_navigator.h"
#include "app/theme/theme_color_roles.h"
#include "domain/entities/category_entity.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/ai_consent_dialog.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_flag_notifier.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/library/category_management_view_model.h"
#include "presentation/view_models/library/filter_view_model.h"
#include "presentation/view_models/library/search_view_model.h"

#include "fakes/fake_category_repository.h"
#include "fakes/fake_tag_repository.h"

namespace qmshots {

namespace {

// The screen type itself is the root, so `extra` lies directly inside it and can use the screen's
// `viewModel`. That is how the typing state changes the query from a timer.
QByteArray screen(const QByteArray& type, const QByteArray& extra = {}) {
    return QByteArrayLiteral("import QtQuick\nimport Quillmere\n") + type +
           QByteArrayLiteral(" {\n    anchors.fill: parent\n") + extra + QByteArrayLiteral("\n}\n");
}

// A search screen over the fixture's library with `query` already typed (as the home list's inline search
// would leave it).
QVariantMap searchWith(FixtureLibrary& library, QObject* owner, const QString& query) {
    qm::AppContainer& c = library.container();
    // Set before the view model is made, so the screen finds the query already there when it
    // opens.
    c.linkListState().setSearchText(query);
    auto* vm = new qm::SearchViewModel(c.screenServices(), c.linkListState(), &c.displayPreferences(),
                                       std::make_shared<qm::RouterNavigator>(c.router()), owner);
    // Links the view model to the application's categories, which it does not get through its
    // constructor.
    vm->followCategories(c.tagCategoryState());
    // The query is the application's: the next state starts blank again.
    QObject::connect(owner, &QObject::destroyed, &c.linkListState(), [&c] { c.linkListState().clearSearch(); });
    return {{QStringLiteral("viewModel"), QVariant::fromValue(vm)}};
}

// Both variants start by clearing, so the picture without filters does not depend on what ran
// before it.
QVariantMap filterScreen(FixtureLibrary& library, QObject* owner, bool active) {
    qm::AppContainer& c = library.container();
    qm::LinkListState& lists = c.linkListState();
    lists.filter().clearFilters();
    lists.privateOnly().setEnabled(false);
    if (active) {
        // The filters use ids from the fixture's own catalogue, so they point at a real category
        // and a real tag. If either list is empty, that filter stays off and the remaining ones
        // are still set.
        const QList<qm::CategoryEntity>& categories = c.tagCategoryState().categories();
        const QList<qm::TagEntity>& tags = c.tagCategoryState().tags();
        if (!categories.isEmpty())
            lists.filter().setCategory(categories.first().id());
        if (!tags.isEmpty())
            lists.filter().setTagFilter({tags.first().id()});
        lists.filter().setContentType(qm::ContentType::link);
        lists.privateOnly().setEnabled(true);
    }
    // The filters outlive this screen, so they are put back when the owner goes; otherwise later
    // pictures of the list would be narrowed. With `lists` as the context, the connection ends if
    // the list state goes first.
    QObject::connect(owner, &QObject::destroyed, &lists, [&lists] {
        lists.filter().clearFilters();
        lists.privateOnly().setEnabled(false);
    });
    // Gets the application's own filter objects, not copies, so it shows the values set above.
    auto* vm = new qm::FilterViewModel(c.screenServices(),
                                       {lists.filter(), lists.privateOnly(), lists.sort(), c.tagCategoryState()},
                                       std::make_shared<qm::RouterNavigator>(c.router()), owner);
    return {{QStringLiteral("viewModel"), QVariant::fromValue(vm)}};
}

// The categories of a larger catalogue than the fixture's: every icon of the table, colours written every
// way the catalogue may hold them (and some it should not), long and non-Latin names.
struct ManyCategories : QObject {
    // Both repositories are members of one QObject, so a single parent frees them together.
    qmtest::FakeTagRepository tags;
    qmtest::FakeCategoryRepository categories;
};

// Without `many` the repositories stay empty, and that is the whole of the empty state.
QVariantMap categoriesScreen(FixtureLibrary& library, QObject* owner, bool many) {
    qm::AppContainer& c = library.container();
    auto* fakes = new ManyCategories;
    fakes->setParent(owner);
    // The rows are seeded under the id of the current user, the same user the state below is
    // given. Under another id they would belong to somebody else.
    const QString user = c.currentUser().idOrGuest();
    if (many) {
        // The colours come with and without "#", with six or eight digits, as letters that are not
        // hexadecimal, and empty. The counts run from 42 down to 0, so the singular and the unused
        // category are in the picture too.
        const struct {
            const char* name;
            const char* color;
            const char* icon;
            int count;
        } rows[] = {
            {"Reading", "#1E88E5", "bookmark", 42},
            {"Work and career", "E53935", "work", 17},
            {"Code", "#FF43A047", "code", 12},
            {"School", "8000897B", "school", 9},
            {"Science and research papers from the last ten years of the lab", "#8E24AA", "science", 7},
            {"Music", "#FB8C00", "music_note", 5},
            {"Sports", "#3949AB", "sports", 4},
            {"Restaurants", "#6D4C41", "restaurant", 3},
            {"Travel", "#00ACC1", "travel", 2},
            {"Shopping", "#D81B60", "shopping", 1},
            {"Favourites", "#FDD835", "star", 1},
            {"料理とレシピ", "zzzzzz", "folder", 0},
            {"Ohne Farbe", "", "rocket", 0},
        };
        int order = 0;
        for (const auto& row : rows) {
            qm::CategoryEntity::Fields fields;
            // The counter is raised before use, so the ids run from shot-cat-1 to shot-cat-13 and
            // no two rows share one.
            fields.id = QStringLiteral("shot-cat-%1").arg(++order);
            fields.name = QString::fromUtf8(row.name);
            fields.color = QString::fromUtf8(row.color);
            fields.icon = QString::fromUtf8(row.icon);
            fields.linkCount = row.count;
            fakes->categories.seed(qm::CategoryEntity(fields), user);
        }
    }
    // A state of its own over the fakes, so the application's categories are left alone. User and
    // workspaces still come from the container.
    auto* state = new qm::TagCategoryState(fakes->tags, fakes->categories, c.currentUser(), c.activeWorkspace(),
                                           c.workspaceLists(), owner);
    auto* vm = new qm::CategoryManagementViewModel(c.screenServices(), *state,
                                                   qm::ThemeColorRoles::instance(), owner);
    return {{QStringLiteral("viewModel"), QVariant::fromValue(vm)}};
}

// Takes the texts from the request the application itself builds, so the picture cannot drift from
// the real wording. The request is made inside the lambda to follow the language of the render.
QVariantMap consentDialog(bool privateItemsSent, QObject* owner) {
    QObject* texts = wordedTexts(owner, [privateItemsSent] {
        const qm::ConfirmRequest request = qm::aiConsentRequest(privateItemsSent);
        return QVariantMap{{QStringLiteral("title"), request.title},
                           {QStringLiteral("message"), request.message},
                           {QStringLiteral("accept"), request.confirmLabel},
                           {QStringLiteral("decline"), request.cancelLabel}};
    });
    return {{QStringLiteral("consent"), QVariant::fromValue(texts)}};
}

// The names after `consent.` are the keys of the map above: `accept` feeds the confirm label and
// `decline` the cancel label. The dialog opens itself on completion, as nobody presses a button
// for the picture.
const QByteArray kConsentQml = page(R"qml(property var consent
ConfirmDialog {
    title: root.consent.title
    message: root.consent.message
    confirmLabel: root.consent.accept
    cancelLabel: root.consent.decline
    dismissOnOutsideClick: false
    Component.onCompleted: open()
})qml");

} // namespace

// The typing state starts with "rea" and turns it into "read" after 500 ms, so its picture depends
// on when it is taken. The query without results holds "%" and "_", which are wildcards in an SQL
// LIKE pattern and plain characters to someone typing them.
QList<Scenario> libraryScenarios() {
    const QByteArray search = screen("SearchScreen");
    return {
        {QStringLiteral("library_search_empty"), search,
         [](FixtureLibrary& l, QObject* o) { return searchWith(l, o, QString()); }},
        // Typed a moment before the picture: the results still wait for the pause after the last keystroke.
        {QStringLiteral("library_search_typing"),
         screen("SearchScreen", "    Timer { interval: 500; running: true; onTriggered: viewModel.query = \"read\" }"),
         [](FixtureLibrary& l, QObject* o) { return searchWith(l, o, QStringLiteral("rea")); }},
        {QStringLiteral("library_search_results"), search,
         [](FixtureLibrary& l, QObject* o) { return searchWith(l, o, QStringLiteral("read")); }},
        {QStringLiteral("library_search_no_results"), search,
         [](FixtureLibrary& l, QObject* o) { return searchWith(l, o, QStringLiteral("50% off_now")); }},
        {QStringLiteral("library_filter_none"), screen("FilterScreen"),
         [](FixtureLibrary& l, QObject* o) { return filterScreen(l, o, false); }},
        {QStringLiteral("library_filter_active"), screen("FilterScreen"),
         [](FixtureLibrary& l, QObject* o) { return filterScreen(l, o, true); }},
        {QStringLiteral("library_categories_many"), screen("CategoryManagementScreen"),
         [](FixtureLibrary& l, QObject* o) { return categoriesScreen(l, o, true); }},
        {QStringLiteral("library_categories_fixture"), screen("CategoryManagementScreen"),
         [](FixtureLibrary& l, QObject* o) {
             // Uses the application's own category state, not one over fakes, so the picture shows
             // what the fixture holds.
             auto* vm = new qm::CategoryManagementViewModel(l.container().screenServices(),
                                                            l.container().tagCategoryState(),
                                                            qm::ThemeColorRoles::instance(), o);
             // The type is written out because a lambda cannot deduce its return type from a
             // braced list.
             return QVariantMap{{QStringLiteral("viewModel"), QVariant::fromValue(vm)}};
         }},
        {QStringLiteral("library_categories_empty"), screen("CategoryManagementScreen"),
         [](FixtureLibrary& l, QObject* o) { return categoriesScreen(l, o, false); }},
        {QStringLiteral("library_consent_private_off"), kConsentQml,
         [](FixtureLibrary&, QObject* o) { return consentDialog(false, o); }},
        {QStringLiteral("library_consent_private_on"), kConsentQml,
         [](FixtureLibrary&, QObject* o) { return consentDialog(true, o); }},
    };
}

} // namespace qmshots
