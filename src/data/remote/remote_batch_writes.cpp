#include "data/remote/remote_batch_writes.h"

#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_batch_soft_delete_response.h"

#include <optional>

namespace qm::remote_batch {

namespace {

// The user lost access to the workspace: no single delete can succeed either, and the caller must learn
// of it to end the workspace's sync.
bool isRevocation(const QuillmereApiException& error) {
    return error.statusCode() == 403 && error.code() == QStringLiteral("workspace_access_revoked");
}

} // namespace

QCoro::Task<QStringList> softDeleteWithFallback(QStringList ids, SoftDeleteSteps steps) {
    QStringList confirmed;
    for (const QStringList& chunk : chunks(ids)) {
        std::optional<MobileBatchSoftDeleteResponse> answer;
        try {
            answer.emplace(co_await steps.batch(chunk));
        } catch (const QuillmereApiException& error) {
            if (isRevocation(error))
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
            } catch (const QuillmereApiException& error) {
                if (isRevocation(error) || !steps.singleFailureIsExpected(std::current_exception()))
                    throw;
            } catch (...) {
                if (!steps.singleFailureIsExpected(std::current_exception()))
                    throw;
            }
            if (deleted)
                confirmed.append(id);
        }
    }
    co_return confirmed;
}

} // namespace qm::remote_batch
