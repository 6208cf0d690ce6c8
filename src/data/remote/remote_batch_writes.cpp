#include "data/remote/remote_batch_writes.h"

#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_batch_soft_delete_response.h"

#include <optional>

namespace qm::remote_batch {

namespace {

// The user lost access to the workspace: no single delete can succeed either, and the caller must learn
// of it to end the workspace's sync. A remote source may carry the API's answer inside its own failure.
bool isRevocation(std::exception_ptr error) {
    while (error) {
        try {
            std::rethrow_exception(error);
        } catch (const QuillmereApiException& api) {
            return api.statusCode() == 403 && api.code() == QStringLiteral("workspace_access_revoked");
        } catch (const AppException& wrapper) {
            error = wrapper.cause();
        } catch (...) {
            return false;
        }
    }
    return false;
}

} // namespace

QCoro::Task<QStringList> softDeleteWithFallback(QStringList ids, SoftDeleteSteps steps) {
    QStringList confirmed;
    for (const QStringList& chunk : chunks(ids)) {
        std::optional<MobileBatchSoftDeleteResponse> answer;
        try {
            answer.emplace(co_await steps.batch(chunk));
        } catch (const QuillmereApiException&) {
            if (isRevocation(std::current_exception()))
                throw;
            // Falls back to single deletes below.
        }
        // An answer that does not account for every id sent (an empty object included) confirms nothing:
        // only the single deletes can tell which ids the server really deleted.
        if (answer && answer->requested() == chunk.size() && answer->softDeleted() == chunk.size()) {
            confirmed.append(chunk);
            continue;
        }
        for (const QString& id : chunk) {
            bool deleted = false;
            try {
                co_await steps.single(id);
                deleted = true;
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                if (isRevocation(error) || !steps.singleFailureIsExpected(error))
                    throw;
            }
            if (deleted)
                confirmed.append(id);
        }
    }
    co_return confirmed;
}

} // namespace qm::remote_batch
