/*
 * Keeps the columns of `api_call_log` in one X-macro list, so that the table description and the
 * row types expand the same entries and stay in the same order.
 */
#pragma once

#include "data/database/tables/table_macros.h"

// Table `api_call_log`: processing calls per link; read only (no partial row is ever written).
#define QM_API_CALL_LOG_COLUMNS(X) \
    X(id, "id", Text, false, nullptr, Uuid, nullptr, false) \
    X(linkId, "link_id", Text, false, nullptr, None, "REFERENCES links (id)", false) \
    X(transactionId, "transaction_id", Text, false, nullptr, None, nullptr, false) \
    X(callType, "call_type", Text, false, nullptr, None, nullptr, false) \
    X(state, "state", Text, false, nullptr, None, nullptr, false) \
    X(stateText, "state_text", Text, true, nullptr, None, nullptr, false) \
    X(requestPayload, "request_payload", Text, true, nullptr, None, nullptr, false) \
    X(responsePayload, "response_payload", Text, true, nullptr, None, nullptr, false) \
    X(errorMessage, "error_message", Text, true, nullptr, None, nullptr, false) \
    X(durationMs, "duration_ms", Integer, true, nullptr, None, nullptr, false) \
    X(createdAt, "created_at", DateTime, false, nullptr, Now, nullptr, false) \
    X(completedAt, "completed_at", DateTime, true, nullptr, None, nullptr, false)

namespace qm {
// An insert must give link_id, transaction_id, call_type and state, which are NOT NULL with no
// default. The other NOT NULL columns, id and created_at, count as filled by their client
// defaults.
QM_DECLARE_TABLE(ApiCallLogTable, ApiCallLogEntry, ApiCallLogCompanion, QM_API_CALL_LOG_COLUMNS)
} // namespace qm
