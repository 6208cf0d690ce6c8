#include "core/extension/extension_bridge.h"

namespace qm {

ExtensionBridge::~ExtensionBridge() = default;

} // namespace qm
