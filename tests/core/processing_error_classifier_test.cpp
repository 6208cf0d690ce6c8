/*
 * Checks how failures become compact codes of the form disposition:category:detail, where the
 * first part says whether a retry makes sense. Client exceptions and backend answers enter by
 * different functions but share this form. Further tests check the length limit of a code and the
 * extraction of the part shown to the user, which takes such a code as its input.
 */
#include "core/errors/app_exception.h"
#include "core/errors/http_client_exception.h"
#include "core/utils/processing_error_classifier.h"

#include <gtest/gtest.h>

using namespace qm;
using Kind = HttpClientException::Kind;

namespace {
QString classify(const std::exception_ptr& e) {
    return ProcessingErrorClassifier::classifyException(e);
}
// Packs a client failure as an exception_ptr, the form the classifier takes; an omitted status
// stays absent rather than 0.
std::exception_ptr http(Kind kind, QString message = {}, std::optional<int> status = {}) {
    return std::make_exception_ptr(HttpClientException(kind, std::move(message), status));
}
} // namespace

TEST(ProcessingErrorClassifier, ClassifiesHttpClientFailures) {
    struct Case {
        std::exception_ptr error;
        const char* expected;
    };
    // Timeouts and connection errors use the kind's name when there is no message. Among the
    // statuses, 403 and 404 are final, 429 and 5xx are worth a retry, and others such as 304
    // become bad_response, with "?" when the status is absent. A cancelled request drops its
    // message.
    const Case cases[] = {
        {http(Kind::receiveTimeout), "retry:timeout:receiveTimeout"},
        {http(Kind::connectionTimeout), "retry:timeout:connectionTimeout"},
        {http(Kind::sendTimeout, QStringLiteral("took too long")), "retry:timeout:took too long"},
        {http(Kind::badResponse, {}, 404), "noretry:http:404:"},
        {http(Kind::badResponse, QStringLiteral("Not Found: x"), 404), "noretry:http:404:Not Found: x"},
        {http(Kind::badResponse, {}, 403), "noretry:http:403:"},
        {http(Kind::badResponse, {}, 429), "retry:rate_limited:429"},
        {http(Kind::badResponse, {}, 500), "retry:server:500"},
        {http(Kind::badResponse, {}, 503), "retry:server:503"},
        {http(Kind::badResponse, {}, 304), "retry:bad_response:304"},
        {http(Kind::badResponse), "retry:bad_response:?"},
        {http(Kind::cancel, QStringLiteral("user")), "noretry:cancelled"},
        {http(Kind::connectionError), "retry:network:connectionError"},
        {http(Kind::connectionError, QStringLiteral("Connection refused")),
         "retry:network:Connection refused"},
        {http(Kind::unknown), "retry:request:unknown:"},
        {http(Kind::badCertificate, QStringLiteral("expired")), "retry:request:badCertificate:expired"},
        // An application exception that wraps a client failure is classified by its own text form.
        {std::make_exception_ptr(
             NetworkException(QStringLiteral("Request timed out"), http(Kind::receiveTimeout))),
         "retry:unknown:NetworkException: Request timed out"},
        {std::make_exception_ptr(std::runtime_error("boom")), "retry:unknown:boom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(classify(c.error), QString::fromUtf8(c.expected));
    }
}

TEST(ProcessingErrorClassifier, ClassifiesBackendAnswers) {
    struct Case {
        const char* state;
        const char* message;
        const char* expected;
    };
    // The state is searched as well as the message, so "Validation" alone is final. Specific
    // causes come before the AI category: "model overloaded" is a server failure, "model returned
    // nothing" an AI one. "AI" must stand as a word, since "said" does not match. A blank message
    // counts as absent, and the detail is then "failed" for that state, but empty for "error".
    const Case cases[] = {
        {"failed", "Invalid URL given", "noretry:backend:Invalid URL given"},
        {"failed", "  Malformed body ", "noretry:backend:Malformed body"},
        {"Validation", nullptr, "noretry:backend:"},
        {"failed", nullptr, "retry:backend:failed"},
        {"FAILED", "   ", "retry:backend:failed"},
        {"failed", "Upstream timed out", "retry:timeout:backend"},
        {"failed", "HTTP 429", "retry:rate_limited:backend"},
        {"failed", "Too many requests", "retry:rate_limited:backend"},
        {"failed", "model overloaded", "retry:server:backend"},
        {"failed", "model returned nothing", "retry:ai:model returned nothing"},
        {"failed", "AI step broke", "retry:ai:AI step broke"},
        {"failed", "said", "retry:backend:said"},
        {"error", nullptr, "retry:backend:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto message = c.message ? std::optional(QString::fromUtf8(c.message)) : std::nullopt;
        EXPECT_EQ(ProcessingErrorClassifier::classifyBackendResponse(QString::fromUtf8(c.state), message),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ProcessingErrorClassifier, FreeTextIsCutTo2000) {
    // Longer than the limit by itself, so every code below has to be cut.
    const QString longText(5000, QLatin1Char('x'));
    const QString codes[] = {
        classify(http(Kind::badResponse, longText, 400)),
        classify(http(Kind::connectionError, longText)),
        classify(http(Kind::receiveTimeout, longText)),
        classify(http(Kind::unknown, longText)),
        classify(std::make_exception_ptr(std::runtime_error(longText.toStdString()))),
        ProcessingErrorClassifier::classifyBackendResponse(QStringLiteral("failed"), longText),
        ProcessingErrorClassifier::classifyBackendResponse(QStringLiteral("failed"),
                                                           QStringLiteral("invalid ") + longText),
        ProcessingErrorClassifier::classifyBackendResponse(QStringLiteral("failed"),
                                                           QStringLiteral("llm ") + longText),
    };
    for (const QString& code : codes)
        EXPECT_EQ(code.size(), 2000) << code.left(30).toStdString();
}

TEST(ProcessingErrorClassifier, UserFacingDetail) {
    // After retry or noretry, in any letter case, the category is dropped as well, and later
    // colons are kept: "Retry:timeout:a:b" gives "a:b". If that would leave nothing, or there is
    // no third part, just the first part goes, so "retry:backend:" gives "backend:". An unknown
    // first part is also the only one removed, and text without a colon is returned unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"retry:server:503", "503"},
        {"noretry:http:404:Not Found", "404:Not Found"},
        {"retry:backend:failed", "failed"},
        {"noretry:cancelled", "cancelled"},
        {"retry:backend:", "backend:"},
        {"NORETRY:backend:bad input", "bad input"},
        {"Retry:timeout:a:b", "a:b"},
        {"something else", "something else"},
        {"other:kind:detail", "kind:detail"},
    };
    for (const auto& [code, detail] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ProcessingErrorClassifier::userFacingDetail(QString::fromUtf8(code)),
                  QString::fromUtf8(detail));
    }
}
