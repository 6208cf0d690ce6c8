/*
 * Builds the library state for each screen test on top of the base fixture's database, and takes
 * it down again. The signed-in user and the workspaces come first, then the active workspace, and
 * the list state and the catalogue are built on those. Because the catalogue follows the database,
 * a row written by a test reaches the view models without a reload.
 */
#include "library_screen_fixture.h"

#include "core/storage/preference_store.h"
#include "data/database/tables/categories_table.h"
#include "data/repositories/category_repository_impl.h"
#include "data/repositories/tag_repository_impl.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/workspace_lists.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

namespace qmtest {

void LibraryScreenTest::SetUp() {
    LibraryTest::SetUp();
    prefs = std::make_unique<qm::SettingsPreferenceStore>(tempRoot() + QStringLiteral("/prefs.ini"));
    workspaces.put(workspace(kTeam, qm::WorkspaceEntity::kTeamKind, kUser));
    user.setId(kUser);
    active = std::make_unique<qm::ActiveWorkspace>(workspaces, *prefs, user, [] {});
    // Runs the build to its end before the list state and the catalogue are given the active
    // workspace.
    runTask(active->build());
    lists = std::make_unique<qm::WorkspaceLists>(workspaces, links, user);
    state = std::make_unique<qm::LinkListState>(*db, *prefs, user, *active, *lists, clock);
    tagRepository = std::make_unique<qm::TagRepositoryImpl>(db->tagsDao());
    categoryRepository = std::make_unique<qm::CategoryRepositoryImpl>(db->categoriesDao());
    catalog = std::make_unique<qm::TagCategoryState>(*tagRepository, *categoryRepository, user, *active, *lists);
    catalog->followDatabase(*db);
    services = std::make_unique<qm::ScreenServices>(qm::ScreenServicesOverrides{&prompter, &platform, {}});
}

// Releases in the reverse order of SetUp, since later objects hold references to earlier ones, and
// before the base fixture takes down its own part.
void LibraryScreenTest::TearDown() {
    services.reset();
    catalog.reset();
    categoryRepository.reset();
    tagRepository.reset();
    state.reset();
    lists.reset();
    active.reset();
    LibraryTest::TearDown();
}

void LibraryScreenTest::putCategory(const QString& id, const QString& name, std::optional<QString> color,
                                    std::optional<QString> icon, int sortOrder) {
    qm::CategoriesCompanion row = qm::CategoriesCompanion::insert(name);
    row.id = id;
    row.userId = kUser;
    row.color = qm::Value<QString>::fromOptional(color);
    row.icon = qm::Value<QString>::fromOptional(icon);
    row.sortOrder = sortOrder;
    // The row is stored on return, but the catalogue reads it later, so tests wait for it to
    // appear.
    runTask(db->tables().upsertAll(*db, std::vector<qm::CategoriesCompanion>{row}));
}

} // namespace qmtest
