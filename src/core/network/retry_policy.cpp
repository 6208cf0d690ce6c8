#include "core/network/retry_policy.h"

#include "core/network/backend_transport_reporter.h"
#include "core/network/http_failure.h"

namespace qm::retry_policy {

namespace {
using Kind = HttpClientException::Kind;

// Set by the retry steps on every request they re-send: a retry count without it was preset by the caller.
const QString kResentKey = QStringLiteral("_retryResent");
} // namespace

const QString& resentKey() {
    return kResentKey;
}

std::chrono::milliseconds delayBeforeRetry(int retryCount) {
    return baseDelay * (1 << std::clamp(retryCount, 0, 20));
}

bool isTransportFailure(const HttpFailure& failure) {
    switch (failure.kind()) {
    case Kind::cancel:
        return false;
    case Kind::connectionTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
    case Kind::connectionError:
        return true;
    case Kind::badResponse:
        return false;
    default:
        return !failure.hasResponse();
    }
}

bool stopOfflineTransportRetry(const HttpFailure& failure, int retryCount) {
    if (!isTransportFailure(failure) || retryCount < 1)
        return false;
    const HttpRequest& request = failure.request();
    const bool oneShot =
        !request.extraBool(kResentKey) || request.extraBool(QStringLiteral("noReceiveTimeoutRetry"));
    if (!(failure.kind() == Kind::receiveTimeout && oneShot))
        BackendTransportReporter::report(false);
    return true;
}

bool retryAllowedFor(const HttpFailure& failure) {
    return !(failure.kind() == Kind::receiveTimeout &&
             failure.request().extraBool(QStringLiteral("noReceiveTimeoutRetry")));
}

} // namespace qm::retry_policy
