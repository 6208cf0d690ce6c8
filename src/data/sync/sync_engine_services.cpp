#include "data/sync/sync_engine_services.h"

namespace qm {

SyncEngineServices::~SyncEngineServices() = default;

} // namespace qm
