#include "data/remote/remote_batch_writes.h"

#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_batch_soft_delete_response.h"

#include <optional>

namespace qm::remote_batch {

QCoro::Task<QStringList> softDeleteWithFallback(QStringList ids, SoftDeleteSteps steps) {
    QStringList confirmed;
    for (const QStringList& chunk : chunks(ids)) {
        std::optional<MobileBatchSoftDeleteResponse> answer;
        try {
            answer.emplace(co_await steps.batch(chunk));
        } catch (const QuillmereApiException&) {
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
