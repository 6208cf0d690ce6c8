#pragma once

#include "presentation/view_models/home/home_services.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

class AppContainer;
class HomeViewModel;

// What the home screen is built from, taken from the container: its state objects, the router as its way to
// other pages, and its actions over the application's sync, share intake and link states.
HomeServices homeServices(AppContainer& container);

// The user's sync as a person asks for it (home's pull, the window's F5): nothing for a guest or without a
// backend; once the run the request joined has ended, nothing when it went through, the stored error text
// when it failed, and an empty text when it only left some workspaces unsynced.
QCoro::Task<std::optional<QString>> syncUserLibrary(AppContainer* container);

// The home screen's view model over the container.
std::unique_ptr<HomeViewModel> makeHomeViewModel(AppContainer& container);

} // namespace qm
