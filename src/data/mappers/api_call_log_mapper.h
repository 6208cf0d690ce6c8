#pragma once

#include "data/database/tables/api_call_log_table.h"
#include "domain/entities/api_call_log_entity.h"

namespace qm {

// From `api_call_log` rows to ApiCallLogEntity (id, link, call type and state only).
class ApiCallLogMapper {
public:
    static ApiCallLogEntity toEntity(const ApiCallLogEntry& row);
};

} // namespace qm
