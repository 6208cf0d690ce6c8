/*
 * Rethrows the exception being handled: an API error as a NetworkException with its own message,
 * anything else through rethrowWrapped with `operationMessage`.
 */
#include "data/repositories/workspace_repository_failure.h"

#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/errors/rethrow_wrapped.h"

namespace qm {

void rethrowRemoteFailure(const QString& operationMessage) {
    try {
        // Call only from within a catch block: with no exception in flight this ends in
        // std::terminate.
        throw;
    } catch (const QuillmereApiException& apiError) {
        throw NetworkException(apiError.message(), std::current_exception());
    } catch (...) {
        rethrowWrapped<NetworkException>(operationMessage);
    }
}

} // namespace qm
