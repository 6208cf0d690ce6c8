/*
 * Builds a call log entity by copying four members of a row unconverted.
 */
#include "data/mappers/api_call_log_mapper.h"

namespace qm {

ApiCallLogEntity ApiCallLogMapper::toEntity(const ApiCallLogEntry& row) {
    return ApiCallLogEntity(
        {.id = row.id, .linkId = row.linkId, .callType = row.callType, .state = row.state});
}

} // namespace qm
