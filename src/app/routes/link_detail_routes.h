#pragma once

#include "presentation/view_models/link_detail/link_detail_view_model.h"

namespace qm {

class AppContainer;

// What the detail page of one link is built from, taken from the container.
LinkDetailDependencies linkDetailDependencies(AppContainer& container, const QString& linkId);

} // namespace qm
