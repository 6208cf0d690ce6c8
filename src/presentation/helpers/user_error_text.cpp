#include "presentation/helpers/user_error_text.h"

#include "core/errors/app_exception.h"
#include "core/errors/http_client_exception.h"
#include "core/errors/mobile_api_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QQmlPropertyMap>
#include <QRegularExpression>

#include <optional>

namespace qm {

namespace {

enum class Kind {
    noConnection,
    timeout,
    certificate,
    cancelled,
    serverAnswer, // an HTTP status; the status decides the sentence
    library,
    storage,
    invalid,
    recentSignIn,
    accountConflict,
    mergeBusy,
    mergeDisabled,
    unexpected,
};

struct Failure {
    Kind kind = Kind::unexpected;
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
    case HttpClientException::Kind::connectionError:
    case HttpClientException::Kind::unknown:
        break;
    }
    return {Kind::noConnection, {}};
}

// The HTTP client's failure inside an application error, when there is one: it tells a time-out from a
// refused connection.
std::optional<Failure> fromCause(const std::exception_ptr& cause) {
    if (!cause)
        return std::nullopt;
    try {
        std::rethrow_exception(cause);
    } catch (const HttpClientException& e) {
        return fromHttpClientKind(e.kind(), e.statusCode());
    } catch (const QuillmereApiException& e) {
        return e.statusCode() ? Failure{Kind::serverAnswer, e.statusCode()} : Failure{Kind::noConnection, {}};
    } catch (const MobileApiException& e) {
        return Failure{Kind::serverAnswer, e.statusCode()};
    } catch (const AppException& e) {
        return fromCause(e.cause());
    } catch (...) {
    }
    return std::nullopt;
}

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
        // "HTTP 503": the status is the one detail of a failed answer worth showing.
        static const QRegularExpression httpStatus(QStringLiteral(R"(^HTTP (\d{3})$)"));
        const QRegularExpressionMatch status = httpStatus.match(e.message());
        if (status.hasMatch())
            return {Kind::serverAnswer, status.captured(1).toInt()};
        return fromCause(e.cause()).value_or(Failure{Kind::serverAnswer, {}});
    } catch (const NetworkException& e) {
        return fromCause(e.cause()).value_or(Failure{Kind::noConnection, {}});
    } catch (const DatabaseException&) {
        return {Kind::library, {}};
    } catch (const StorageException&) {
        return {Kind::storage, {}};
    } catch (const ValidationException&) {
        return {Kind::invalid, {}};
    } catch (const AppException& e) {
        return fromCause(e.cause()).value_or(Failure{Kind::unexpected, {}});
    } catch (const HttpClientException& e) {
        return fromHttpClientKind(e.kind(), e.statusCode());
    } catch (const QuillmereApiException& e) {
        // Without a status the request never got an answer.
        return e.statusCode() ? Failure{Kind::serverAnswer, e.statusCode()} : Failure{Kind::noConnection, {}};
    } catch (const MobileApiException& e) {
        return {Kind::serverAnswer, e.statusCode()};
    } catch (...) {
    }
    return {Kind::unexpected, {}};
}

Failure classifyText(const QString& stored) {
    // "<Type>: …", "<Type> [<kind>]: …" or "<Type>(<status>): …".
    static const QRegularExpression head(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)(?:\s*\[([A-Za-z]+)\])?(?:\((\d{3}|null)\))?\s*:)"));
    const QRegularExpressionMatch match = head.match(stored);
    if (!match.hasMatch())
        return {Kind::unexpected, {}};
    const QString type = match.captured(1);
    const QString clientKind = match.captured(2);
    bool hasStatus = false;
    const int status = match.captured(3).toInt(&hasStatus);
    const std::optional<int> statusCode = hasStatus ? std::optional<int>(status) : std::nullopt;

    if (type == QLatin1String("HttpClientException")) {
        for (const auto kind : {HttpClientException::Kind::connectionTimeout, HttpClientException::Kind::sendTimeout,
                                HttpClientException::Kind::receiveTimeout, HttpClientException::Kind::badCertificate,
                                HttpClientException::Kind::badResponse, HttpClientException::Kind::cancel,
                                HttpClientException::Kind::connectionError}) {
            if (clientKind == HttpClientException::kindName(kind))
                return fromHttpClientKind(kind, statusCode);
        }
        return {Kind::noConnection, {}};
    }
    if (type == QLatin1String("QuillmereApiException") || type == QLatin1String("MobileApiException"))
        return statusCode ? Failure{Kind::serverAnswer, statusCode} : Failure{Kind::noConnection, {}};
    static const QHash<QString, Kind> byType = {
        {QStringLiteral("NetworkException"), Kind::noConnection},
        {QStringLiteral("HttpException"), Kind::serverAnswer},
        {QStringLiteral("DatabaseException"), Kind::library},
        {QStringLiteral("StorageException"), Kind::storage},
        {QStringLiteral("ValidationException"), Kind::invalid},
        {QStringLiteral("RecentAuthRequiredException"), Kind::recentSignIn},
        {QStringLiteral("AccountConflictException"), Kind::accountConflict},
        {QStringLiteral("MergeAlreadyInFlightException"), Kind::mergeBusy},
        {QStringLiteral("MergeDisabledException"), Kind::mergeDisabled},
    };
    return {byType.value(type, Kind::unexpected), {}};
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
        if (status >= 400 && status < 500)
            return t.errorRequestRejected();
        // A server-side failure, or an answer without a status: the code helps support, the body never.
        return status >= 500 ? t.errorServerStatus(QString::number(status)) : t.errorServer();
    }
    case Kind::library:
        return t.errorLibrary();
    case Kind::storage:
        return t.errorStorage();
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

// The message of an application error when the code that raised it worded it from the catalogue, in the
// interface language: that sentence says more than the kind of failure.
std::optional<QString> catalogueMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        const QString message = e.message().trimmed();
        auto* catalogue = qobject_cast<QQmlPropertyMap*>(L10n::instance().catalogObject());
        if (!message.isEmpty() && catalogue) {
            const QStringList keys = catalogue->keys();
            for (const QString& key : keys) {
                if (catalogue->value(key).toString() == message)
                    return message;
            }
        }
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

QString userErrorText(const std::exception_ptr& error) {
    if (!error)
        return {};
    if (const std::optional<QString> worded = catalogueMessage(error))
        return *worded;
    return sentence(classify(error));
}

QString userErrorText(const QString& storedErrorText) {
    if (storedErrorText.trimmed().isEmpty())
        return {};
    return sentence(classifyText(storedErrorText));
}

} // namespace qm
