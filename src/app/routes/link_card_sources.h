#pragma once

#include "presentation/view_models/home/link_card_context.h"

namespace qm {

class AppContainer;

// What a link list's cards resolve beyond their rows, from the container: the active workspace, the
// categories, the AI consent, the application mode and a team's members.
LinkCardContext::Sources linkCardSources(AppContainer& container);

} // namespace qm
