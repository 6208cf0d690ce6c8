/*
 * Turns a failure into one sentence in the user's language, from a live exception or from stored
 * error text. An exception's own wording comes first; otherwise classify() reduces it to a kind
 * and perhaps an HTTP status, looking into its causes where needed, and sentence() picks the
 * wording. Stored text reaches the same sentence() through two patterns and classifyParts(), which
 * works from type names. A new exception type therefore needs a place on both routes, or it ends
 * as the general unexpected error.
 */
#include "presentation/helpers/user_error_text.h"


#include "core/errors/app_exception.h"
#include "core/errors/http_client_exception.h"
#include "core/errors/mobile_api_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/extension/ext_api_exception.h"
#include "core/services/secure_storage_service.h"
#include "data/export/links_export_codec_exception.h"
#include "data/remote/hosted/hosted_errors.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QRegularExpression>

#include <optional>

namespace qm {

namespace {

// The distinctions a person is shown, not the internal ones: several exception types can share a
// kind.
enum class Kind {
    noConnection,
    timeout,
    certificate,
    cancelled,
    serverAnswer, // an HTTP status; the status decides the sentence
    library,
    storage,
    fileFormat,
    invalid,
    recentSignIn,
    accountConflict,
    mergeBusy,
    mergeDisabled,
    unexpected,
};

struct Failure {
    Kind kind = Kind::unexpected;
    // Filled only for serverAnswer; empty there means that an answer came but its code is not
    // known.
    std::optional<int> status;
};

Failure fromHttpClientKind(HttpClientException::Kind kind, std::optional<int> status) {
    switch (kind) {
    case HttpClientException::Kind::connectionTimeout:
    case HttpClientException::Kind::sendTimeout:
    case HttpClientException::Kind::receiveTimeout:
        return {Kind::timeout, {}};
    case HttpClientException::Kind::badCertificate:
        return {Kind::certificate, {}};
    case HttpClientException::Kind::cancel:
        return {Kind::cancelled, {}};
    case HttpClientException::Kind::badResponse:
        return status ? Failure{Kind::serverAnswer, status} : Failure{Kind::serverAnswer, {}};
    // Failures with no clearer cause leave the switch and read as a missing connection.
    case HttpClientException::Kind::connectionError:
    case HttpClientException::Kind::unknown:
        break;
    }
    return {Kind::noConnection, {}};
}

// Declared ahead because transportFailure() and fromCause() call each other.
std::optional<Failure> fromCause(const std::exception_ptr& cause);

// "HTTP 503": the status is the one detail of a failed answer worth showing.
std::optional<int> httpStatusOf(const HttpException& error) {
    // Anchored at both ends: "HTTP 503" gives 503, while "HTTP 503: busy" gives nothing.
    static const QRegularExpression httpStatus(QStringLiteral(R"(^HTTP (\d{3})$)"));
    const QRegularExpressionMatch status = httpStatus.match(error.message());
    if (!status.hasMatch())
        return std::nullopt;
    return status.captured(1).toInt();
}

// A call of our API that got no answer carries the HTTP client's failure nested inside it.
std::optional<Failure> transportFailure(const QuillmereApiException& error) {
    // The cast succeeds only for an exception thrown with another one nested in it. The nested
    // pointer can still be null, which fromCause() accepts.
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error))
        return fromCause(nested->nested_ptr());
    return std::nullopt;
}

// The HTTP client's failure inside an application error, when there is one: it tells a time-out from a
// refused connection.
std::optional<Failure> fromCause(const std::exception_ptr& cause) {
    if (!cause)
        return std::nullopt;
    // Rethrowing is how the stored exception's real type is found. Handlers are tried from the
    // top, so a type has to stand before any base class it derives from. The chain of causes is
    // followed until one link says something definite.
    try {
        std::rethrow_exception(cause);
    } catch (const HttpClientException& e) {
        return fromHttpClientKind(e.kind(), e.statusCode());
    } catch (const QuillmereApiException& e) {
        if (e.statusCode())
            return Failure{Kind::serverAnswer, e.statusCode()};
        return transportFailure(e).value_or(Failure{Kind::noConnection, {}});
    } catch (const MobileApiException& e) {
        return Failure{Kind::serverAnswer, e.statusCode()};
    } catch (const ExtApiException& e) {
        if (e.statusCode())
            return Failure{Kind::serverAnswer, e.statusCode()};
        return fromCause(e.cause());
    } catch (const HttpException& e) {
        if (const std::optional<int> status = httpStatusOf(e))
            return Failure{Kind::serverAnswer, status};
        return fromCause(e.cause());
    } catch (const AppException& e) {
        return fromCause(e.cause());
    } catch (const AuthRetryableFetchException&) {
        return Failure{Kind::noConnection, {}};
    } catch (const AuthException& e) {
        // The sign-in service answered: a rate limit, a refusal or its own failure.
        if (e.statusCode())
            return Failure{Kind::serverAnswer, e.statusCode()};
    } catch (...) {
    }
    // No verdict, also for a sign-in error without a status: the caller then falls back on the
    // kind that suits the outer exception.
    return std::nullopt;
}

// The pointer must not be null, since rethrowing a null one is undefined; the public functions
// test for that first.
Failure classify(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountConflictException&) {
        return {Kind::accountConflict, {}};
    } catch (const RecentAuthRequiredException&) {
        return {Kind::recentSignIn, {}};
    } catch (const MergeAlreadyInFlightException&) {
        return {Kind::mergeBusy, {}};
    } catch (const MergeDisabledException&) {
        return {Kind::mergeDisabled, {}};
    } catch (const HttpException& e) {
        // A status in the message outranks the cause. With neither, the failure still counts as an
        // answer, only without a code.
        if (const std::optional<int> status = httpStatusOf(e))
            return {Kind::serverAnswer, status};
        return fromCause(e.cause()).value_or(Failure{Kind::serverAnswer, {}});
    } catch (const NetworkException& e) {
        // The cause refines the default: wrapped around a receive time-out this gives the time-out
        // sentence, with no cause the missing connection.
        return fromCause(e.cause()).value_or(Failure{Kind::noConnection, {}});
    } catch (const DatabaseException&) {
        return {Kind::library, {}};
    } catch (const StorageException&) {
        return {Kind::storage, {}};
    } catch (const SecureStorageException&) {
        return {Kind::storage, {}};
    } catch (const LinksExportCodecException&) {
        // The decoder names what it missed in English; the person needs to know the file is not one.
        return {Kind::fileFormat, {}};
    } catch (const ValidationException&) {
        return {Kind::invalid, {}};
    } catch (const ExtApiException& e) {
        // The extension API's own failures carry the answer's status (429 for its rate limit).
        if (e.statusCode())
            return {Kind::serverAnswer, e.statusCode()};
        return fromCause(e.cause()).value_or(Failure{Kind::noConnection, {}});
    } catch (const AppException& e) {
        return fromCause(e.cause()).value_or(Failure{Kind::unexpected, {}});
    } catch (const AuthRetryableFetchException&) {
        return {Kind::noConnection, {}};
    } catch (const AuthException& e) {
        return e.statusCode() ? Failure{Kind::serverAnswer, e.statusCode()} : Failure{Kind::serverAnswer, {}};
    } catch (const HttpClientException& e) {
        return fromHttpClientKind(e.kind(), e.statusCode());
    } catch (const QuillmereApiException& e) {
        if (e.statusCode())
            return {Kind::serverAnswer, e.statusCode()};
        return transportFailure(e).value_or(Failure{Kind::noConnection, {}});
    } catch (const MobileApiException& e) {
        return {Kind::serverAnswer, e.statusCode()};
    } catch (...) {
    }
    return {Kind::unexpected, {}};
}

// "<Type>: …", "<Type> [<kind>]: …" or "<Type>(<status>): …" at the start of a stored error text.
const QRegularExpression& typeHead() {
    // Captures the type, the bracketed kind and the status: "MobileApiException(404): gone" gives
    // the type and 404. Any word before a colon matches, so "Note: x" does too, and callers have
    // to judge the name themselves.
    static const QRegularExpression head(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)(?:\s*\[([A-Za-z]+)\])?(?:\((\d{3}|null)\))?\s*:)"));
    return head;
}

// "<Type>(status 503, code http_503)": a failure written as its type and fields alone, without a message.
const QRegularExpression& fieldsOnly() {
    // Nothing may follow the closing bracket, so "HttpException(503): busy" is left to typeHead().
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*(?:Exception|Error))\s*\(([^()]*)\)\s*$)"));
    return shape;
}

std::optional<int> statusField(const QString& fields) {
    // The word must start the fields or follow a space or comma: "status 503, code http_503" gives
    // 503 from its first field, and "code http_503" alone gives nothing.
    static const QRegularExpression status(QStringLiteral(R"((?:^|[\s,])status[\s:=]+(\d{3})\b)"));
    const QRegularExpressionMatch match = status.match(fields);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

Failure classifyParts(const QString& type, const QString& clientKind, std::optional<int> statusCode) {
    if (type == QLatin1String("HttpClientException")) {
        // Finds the enum value by comparing names, as the text holds only the name. A kind missing
        // from this list ends as noConnection below, which is also what fromHttpClientKind() gives
        // for unknown.
        for (const auto kind : {HttpClientException::Kind::connectionTimeout, HttpClientException::Kind::sendTimeout,
                                HttpClientException::Kind::receiveTimeout, HttpClientException::Kind::badCertificate,
                                HttpClientException::Kind::badResponse, HttpClientException::Kind::cancel,
                                HttpClientException::Kind::connectionError}) {
            if (clientKind == HttpClientException::kindName(kind))
                return fromHttpClientKind(kind, statusCode);
        }
        return {Kind::noConnection, {}};
    }
    // Stored text has no nested cause to look into, so a missing status is read as no answer at
    // all.
    if (type == QLatin1String("QuillmereApiException") || type == QLatin1String("MobileApiException") ||
        type == QLatin1String("ExtApiException"))
        return statusCode ? Failure{Kind::serverAnswer, statusCode} : Failure{Kind::noConnection, {}};
    // For these types the name alone settles the status: "ExtApiRateLimitException" stands for 429
    // and leads to the sentence about too many requests.
    static const QHash<QString, int> extensionStatus = {
        {QStringLiteral("ExtApiUnauthorizedException"), 401},
        {QStringLiteral("ExtApiNotFoundException"), 404},
        {QStringLiteral("ExtApiDuplicateUrlException"), 409},
        {QStringLiteral("ExtApiRateLimitException"), 429},
    };
    if (extensionStatus.contains(type))
        return {Kind::serverAnswer, extensionStatus.value(type)};
    static const QHash<QString, Kind> byType = {
        {QStringLiteral("NetworkException"), Kind::noConnection},
        {QStringLiteral("HttpException"), Kind::serverAnswer},
        {QStringLiteral("DatabaseException"), Kind::library},
        {QStringLiteral("StorageException"), Kind::storage},
        {QStringLiteral("SecureStorageException"), Kind::storage},
        {QStringLiteral("LinksExportCodecException"), Kind::fileFormat},
        {QStringLiteral("ValidationException"), Kind::invalid},
        {QStringLiteral("RecentAuthRequiredException"), Kind::recentSignIn},
        {QStringLiteral("AccountConflictException"), Kind::accountConflict},
        {QStringLiteral("MergeAlreadyInFlightException"), Kind::mergeBusy},
        {QStringLiteral("MergeDisabledException"), Kind::mergeDisabled},
    };
    // A name outside the table, such as "Note" from "Note: x", becomes unexpected.
    return {byType.value(type, Kind::unexpected), {}};
}

Failure classifyText(const QString& stored) {
    const QRegularExpressionMatch bare = fieldsOnly().match(stored);
    if (bare.hasMatch())
        return classifyParts(bare.captured(1), {}, statusField(bare.captured(2)));
    const QRegularExpressionMatch match = typeHead().match(stored);
    if (!match.hasMatch())
        return {Kind::unexpected, {}};
    // The conversion fails for an absent status and for the word "null" alike, so both are passed
    // on as no status.
    bool hasStatus = false;
    const int status = match.captured(3).toInt(&hasStatus);
    return classifyParts(match.captured(1), match.captured(2),
                         hasStatus ? std::optional<int>(status) : std::nullopt);
}

QString sentence(const Failure& failure) {
    const AppLocalizations& t = L10n::instance().current();
    switch (failure.kind) {
    case Kind::noConnection:
        return t.errorNoConnection();
    case Kind::timeout:
        return t.errorTimeout();
    case Kind::certificate:
        return t.errorCertificate();
    case Kind::cancelled:
        return t.errorCancelled();
    case Kind::serverAnswer: {
        // Zero stands for no status; it matches none of the tests below and ends at the general
        // server sentence.
        const int status = failure.status.value_or(0);
        if (status == 401)
            return t.errorSignInAgain();
        if (status == 403)
            return t.errorNotAllowed();
        if (status == 404 || status == 410)
            return t.errorNotFound();
        if (status == 408)
            return t.errorTimeout();
        if (status == 429)
            return t.errorTooManyRequests();
        // Comes after the single codes, which would otherwise be caught by the range: 422 is
        // reported as rejected here, while 404 has already returned.
        if (status >= 400 && status < 500)
            return t.errorRequestRejected();
        // A server-side failure, or an answer without a status: the code helps support, the body never.
        return status >= 500 ? t.errorServerStatus(QString::number(status)) : t.errorServer();
    }
    case Kind::library:
        return t.errorLibrary();
    case Kind::storage:
        return t.errorStorage();
    case Kind::fileFormat:
        return t.errorFileFormat();
    case Kind::invalid:
        return t.errorInvalid();
    case Kind::recentSignIn:
        return t.errorRecentSignIn();
    case Kind::accountConflict:
        return t.errorAccountConflict();
    case Kind::mergeBusy:
        return t.errorMergeBusy();
    case Kind::mergeDisabled:
        return t.errorMergeDisabled();
    case Kind::unexpected:
        break;
    }
    return t.errorUnexpected();
}

} // namespace

// Gives an empty function when the exception brings no wording of its own; callers test for that
// and go on to classify(). The pointer must not be null here either.
std::function<QString()> catalogueWording(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.wording();
    } catch (...) {
    }
    return {};
}

QString userErrorText(const std::exception_ptr& error) {
    if (!error)
        return {};
    if (const std::function<QString()> worded = catalogueWording(error))
        return worded();
    return sentence(classify(error));
}

std::function<QString()> userErrorWording(const std::exception_ptr& error) {
    if (!error)
        return [] { return QString(); };
    // The function itself is returned, not its text, so the wording is produced when it is called.
    if (std::function<QString()> worded = catalogueWording(error))
        return worded;
    const Failure failure = classify(error);
    // Only the small classification is captured, not the exception. The sentence is looked up at
    // each call, so it follows a later change of language.
    return [failure] { return sentence(failure); };
}

QString userErrorText(const QString& storedErrorText) {
    if (storedErrorText.trimmed().isEmpty())
        return {};
    return sentence(classifyText(storedErrorText));
}

QString errorTextWithoutTypeName(const QString& storedErrorText) {
    QStringList lines = storedErrorText.split(QLatin1Char('\n'));
    // Each line is judged on its own, so a text that joins several errors loses the type name on
    // each line that has one.
    for (QString& line : lines) {
        // A type and its fields with no message: the sentence the sync card shows for it.
        if (fieldsOnly().match(line).hasMatch()) {
            line = sentence(classifyText(line));
            continue;
        }
        const QRegularExpressionMatch match = typeHead().match(line);
        // Only a name that reads as a type ("…Exception", "…Error") is dropped: a line such as
        // "Retry-After: 5" or "Note: …" keeps its start.
        const QString type = match.captured(1);
        if (!match.hasMatch() ||
            !(type.endsWith(QLatin1String("Exception")) || type.endsWith(QLatin1String("Error"))))
            continue;
        const QString status = match.captured(3);
        const QString rest = line.mid(match.capturedEnd()).trimmed();
        // "StorageException: disk full" becomes "disk full", and "HttpException(503): busy"
        // becomes "HTTP 503: busy". A kind in square brackets is dropped with the type.
        line = status.isEmpty() || status == QLatin1String("null")
                   ? rest
                   : QStringLiteral("HTTP ") + status + QStringLiteral(": ") + rest;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace qm
