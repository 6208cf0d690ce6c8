#pragma once

#include "core/models/mobile_content_hash_collision.h"
#include "core/utils/ordered_json_object.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <exception>
#include <functional>

namespace qm {

class MobileBatchSoftDeleteResponse;

// The batch writes of the remote sources: rows and ids go in chunks of 500, strictly one request after
// another.
namespace remote_batch {

inline constexpr qsizetype batchSize = 500;

template <typename T> QList<QList<T>> chunks(const QList<T>& items) {
    QList<QList<T>> result;
    for (qsizetype start = 0; start < items.size(); start += batchSize)
        result.append(items.mid(start, batchSize));
    return result;
}

// Sends every chunk with `send` (a coroutine taking the chunk and returning an answer with upserted()) and
// returns the sum of the upserted counts; a failing chunk ends the operation with its failure. With
// `collisions`, the content-hash collisions of every answer are appended to it.
template <typename Send>
QCoro::Task<qint64> upsertInChunks(QList<OrderedJsonObject> rows, Send send,
                                   QList<MobileContentHashCollision>* collisions = nullptr) {
    qint64 upserted = 0;
    for (const QList<OrderedJsonObject>& chunk : chunks(rows)) {
        const auto answer = co_await send(chunk);
        upserted += answer.upserted();
        if constexpr (requires { answer.contentHashCollisions(); }) {
            if (collisions)
                collisions->append(answer.contentHashCollisions());
        }
    }
    co_return upserted;
}

struct SoftDeleteSteps {
    std::function<QCoro::Task<MobileBatchSoftDeleteResponse>(QStringList)> batch;
    std::function<QCoro::Task<void>(QString)> single;
    // Whether a failed single delete only leaves its id unconfirmed; otherwise the failure ends the
    // operation.
    std::function<bool(const std::exception_ptr&)> singleFailureIsExpected;
};

// Deletes the ids chunk by chunk and returns the ids whose deletion the server confirmed, in order. A chunk
// counts as confirmed only when the answer says that every id sent was requested and deleted; when it
// says otherwise, or the batch request fails with QuillmereApiException, the chunk's ids are deleted one by
// one. A revoked workspace (403 "workspace_access_revoked") and any other failure of a batch end the
// operation.
QCoro::Task<QStringList> softDeleteWithFallback(QStringList ids, SoftDeleteSteps steps);

} // namespace remote_batch

} // namespace qm
