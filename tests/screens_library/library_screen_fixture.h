#pragma once

#include "library_fixture.h"
#include "live_workspace_repository.h"

#include "fakes/fake_link_repository.h"
#include "fakes/scripted_prompter.h"

#include "core/storage/preference_store.h"
#include "domain/repositories/category_repository.h"
#include "domain/repositories/tag_repository.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/workspace_lists.h"

#include <memory>

namespace qmtest {

// The library state the screens read, over a real database: the signed-in user with a personal and a team
// workspace, the list and search state on the fake clock, the tags and categories through the real
// repositories (following every write), and scripted screen services.
class LibraryScreenTest : public LibraryTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a catalogue category of the user as the catalogue pull writes it.
    void putCategory(const QString& id, const QString& name, std::optional<QString> color = {},
                     std::optional<QString> icon = {}, int sortOrder = 0);

    std::unique_ptr<qm::PreferenceStore> prefs;
    LiveWorkspaceRepository workspaces;
    FakeLinkRepository links;
    qm::CurrentUser user;
    std::unique_ptr<qm::ActiveWorkspace> active;
    std::unique_ptr<qm::WorkspaceLists> lists;
    std::unique_ptr<qm::LinkListState> state;
    std::unique_ptr<qm::TagRepository> tagRepository;
    std::unique_ptr<qm::CategoryRepository> categoryRepository;
    std::unique_ptr<qm::TagCategoryState> catalog;
    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
    std::unique_ptr<qm::ScreenServices> services;
};

} // namespace qmtest
