/*
 * Maps failures to short text codes that say whether a retry makes sense, and takes the readable
 * part back out of such a code. HTTP client failures are sorted by kind and status, other
 * exceptions fall under one unknown kind, and backend answers are sorted by words found in their
 * state and message. Free text goes through cut() after the prefix is added, so the limit covers
 * the whole code.
 */
#include "core/utils/processing_error_classifier.h"

#include "core/errors/error_text.h"
#include "core/errors/http_client_exception.h"
#include "core/utils/unicode_text.h"

#include <QStringList>

namespace qm {

namespace {
QString cut(const QString& code) {
    return code.left(ProcessingErrorClassifier::kMaxCodeLength);
}

// The comparison is case-sensitive: callers pass lower-case text and lower-case needles.
bool containsAny(const QString& text, std::initializer_list<const char*> needles) {
    for (const char* needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

QString classifyHttpFailure(const HttpClientException& e) {
    using Kind = HttpClientException::Kind;
    const QString kindName = HttpClientException::kindName(e.kind());
    const QString& message = e.message();
    switch (e.kind()) {
    case Kind::connectionTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
        return cut(QStringLiteral("retry:timeout:") + (message.isEmpty() ? kindName : message));
    case Kind::badResponse: {
        // 429 must be tested before the general 4xx case, which is not retried. A status below 400
        // stays retryable, so 302 gives "retry:bad_response:302", and a missing one gives "?".
        const auto status = e.statusCode();
        if (status && *status == 429)
            return QStringLiteral("retry:rate_limited:429");
        if (status && *status >= 500)
            return QStringLiteral("retry:server:") + QString::number(*status);
        if (status && *status >= 400)
            return cut(QStringLiteral("noretry:http:") + QString::number(*status) + QLatin1Char(':') +
                       message);
        return QStringLiteral("retry:bad_response:") +
               (status ? QString::number(*status) : QStringLiteral("?"));
    }
    case Kind::cancel:
        return QStringLiteral("noretry:cancelled");
    case Kind::connectionError:
        return cut(QStringLiteral("retry:network:") + (message.isEmpty() ? kindName : message));
    // These kinds share the general code after the switch, which names the kind as well as the
    // message.
    case Kind::badCertificate:
    case Kind::unknown:
        break;
    }
    return cut(QStringLiteral("retry:request:") + kindName + QLatin1Char(':') + message);
}
} // namespace

QString ProcessingErrorClassifier::classifyException(const std::exception_ptr& error) {
    try {
        // A null pointer skips the rethrow and ends in the unknown code below.
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpClientException& e) {
        return classifyHttpFailure(e);
    } catch (...) {
    }
    return cut(QStringLiteral("retry:unknown:") + errorText(error));
}

// The first matching group wins, so the order decides: "Invalid model" is "noretry:backend:Invalid
// model", not an AI failure. The search runs on a lower-case copy of state and message together,
// while the code keeps the message's own case.
QString ProcessingErrorClassifier::classifyBackendResponse(const QString& state,
                                                           const std::optional<QString>& stateMessage) {
    const QString lowerState = state.toLower();
    const QString message = stateMessage ? unicodeTrimmed(*stateMessage) : QString();
    const QString probe = (lowerState + QLatin1Char(' ') + message).toLower();

    if (containsAny(probe, {"invalid", "validation", "bad request", "malformed"}))
        return cut(QStringLiteral("noretry:backend:") + message);
    if (message.isEmpty() && lowerState == QLatin1String("failed"))
        return QStringLiteral("retry:backend:failed");
    if (containsAny(probe, {"timeout", "timed out"}))
        return QStringLiteral("retry:timeout:backend");
    if (containsAny(probe, {"rate limit", "429", "too many"}))
        return QStringLiteral("retry:rate_limited:backend");
    if (containsAny(probe, {"unavailable", "503", "502", "504", "overloaded"}))
        return QStringLiteral("retry:server:backend");
    // The space in "ai " keeps the state "failed" from matching through its "ai".
    if (containsAny(probe, {"model", "openrouter", "ai ", "llm"}))
        return cut(QStringLiteral("retry:ai:") + message);
    return cut(QStringLiteral("retry:backend:") + message);
}

QString ProcessingErrorClassifier::userFacingDetail(const QString& code) {
    if (code.isEmpty())
        return {};
    QString rest = code;
    // At most one prefix is removed, so the same word further on in the detail survives.
    for (const QLatin1String prefix : {QLatin1String("noretry:"), QLatin1String("retry:")}) {
        if (rest.startsWith(prefix, Qt::CaseInsensitive)) {
            rest = rest.mid(prefix.size());
            break;
        }
    }
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    // Only the first colon separates kind from detail: "retry:server:503" gives "503", and later
    // colons stay in the text. With no detail the kind itself is shown: "noretry:cancelled" gives
    // "cancelled", and "retry:ai:" gives "ai:".
    if (colon >= 0 && colon != rest.size() - 1)
        return rest.mid(colon + 1);
    return rest;
}

} // namespace qm
