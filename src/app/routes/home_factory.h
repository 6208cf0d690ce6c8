#pragma once

#include "presentation/view_models/home/home_services.h"

#include <memory>

namespace qm {

class AppContainer;
class HomeViewModel;

// What the home screen is built from, taken from the container: its state objects, the router as its way to
// other pages, and its actions over the application's sync, share intake and link states.
HomeServices homeServices(AppContainer& container);

// The home screen's view model over the container.
std::unique_ptr<HomeViewModel> makeHomeViewModel(AppContainer& container);

} // namespace qm
