/*
 * Writes one log line for each request, answer and failure that passes through and hands the value
 * on unchanged, so logging has no effect on the traffic. The text of a failure is built by
 * failureLine, apart from the mark in front, so it can be had without logging anything.
 */
#include "core/network/processing_log_interceptor.h"

#include "core/errors/quillmere_api_exception.h"

#include <QLoggingCategory>

namespace qm {

namespace {
Q_LOGGING_CATEGORY(lcApiClient, "ApiClient")

constexpr qsizetype kMaxMessageChars = 200;

// A text of 200 characters comes back whole; one of 201 becomes its first 200 plus the ellipsis.
QString cut(QString text) {
    if (text.size() > kMaxMessageChars) {
        text.truncate(kMaxMessageChars);
        text += QStringLiteral("…");
    }
    return text;
}

} // namespace

QCoro::Task<HttpRequest> ProcessingLogInterceptor::onRequest(HttpRequest request) {
    qCInfo(lcApiClient).noquote() << QStringLiteral("→ ") + QString::fromLatin1(request.method) + u' ' +
                                         request.path;
    co_return request;
}

QCoro::Task<HttpResponse> ProcessingLogInterceptor::onResponse(HttpResponse response) {
    qCInfo(lcApiClient).noquote() << QStringLiteral("← ") + QString::number(response.statusCode) + u' ' +
                                         response.url.toString();
    co_return response;
}

QCoro::Task<HttpErrorOutcome> ProcessingLogInterceptor::onError(HttpFailure failure) {
    qCWarning(lcApiClient).noquote() << QStringLiteral("✗ ") + failureLine(failure);
    co_return HttpErrorOutcome::next(std::move(failure));
}

QString ProcessingLogInterceptor::failureLine(const HttpFailure& failure) {
    // A failure without an address still names its target through the request's path.
    const QString uri = failure.url().isEmpty() ? failure.request().path : failure.url().toString();
    QString line = HttpClientException::kindName(failure.kind()) + u' ' + uri + QStringLiteral(" — ") +
                   cut(failure.message());
    // The code is added only when the answer is a JSON object that parses as a structured error
    // and its code is a string.
    if (failure.hasResponse() && failure.response()->data.isObject()) {
        if (const auto error =
                QuillmereApiException::parseStructuredError(failure.response()->data.toObject())) {
            const QJsonValue code = error->value(QLatin1String("code"));
            if (code.isString())
                line += QStringLiteral(" (code ") + cut(code.toString()) + u')';
        }
    }
    return line;
}

} // namespace qm
