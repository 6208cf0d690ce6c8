#include "presentation/base/navigator.h"

namespace qm {

Navigator::~Navigator() = default;

} // namespace qm
