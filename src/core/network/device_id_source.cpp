/*
 * Gives the interface an out-of-line virtual destructor for deletion through it.
 */
#include "core/network/device_id_source.h"

namespace qm {

DeviceIdSource::~DeviceIdSource() = default;

} // namespace qm
