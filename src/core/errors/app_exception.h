#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace qm {

// Base of the application's own failures: expected conditions that callers catch and show.
// Programming errors (broken invariants) are not AppExceptions; see ProgrammingError.
class AppException : public std::exception {
public:
    // How a failure worded for the person reads in whichever language is current when asked.
    using Wording = std::function<QString()>;

    explicit AppException(QString message, std::exception_ptr cause = {});
    // A failure whose message is the person's to read: the message is the wording's sentence now, and a
    // screen that shows it asks the wording again after a change of the interface language. The wording
    // holds values only (never a screen or a service).
    explicit AppException(Wording wording, std::exception_ptr cause = {});
    ~AppException() override;

    const QString& message() const noexcept { return m_message; }
    const std::exception_ptr& cause() const noexcept { return m_cause; }
    // Empty for a message of the program's own or a server's words.
    const Wording& wording() const noexcept { return m_wording; }

    // The concrete kind's name, e.g. "ValidationException".
    virtual QString typeName() const = 0;
    // "<kind>: <message>"
    QString toString() const;

    const char* what() const noexcept override;

private:
    QString m_message;
    std::exception_ptr m_cause;
    Wording m_wording;
    QByteArray m_what;
};

#define QM_DECLARE_APP_EXCEPTION(Name, Base)                                                                 \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        QString typeName() const override { return QStringLiteral(#Name); }                                  \
    };

QM_DECLARE_APP_EXCEPTION(NetworkException, AppException)
QM_DECLARE_APP_EXCEPTION(HttpException, NetworkException)
QM_DECLARE_APP_EXCEPTION(ValidationException, AppException)
QM_DECLARE_APP_EXCEPTION(StorageException, AppException)
QM_DECLARE_APP_EXCEPTION(DatabaseException, AppException)
QM_DECLARE_APP_EXCEPTION(RecentAuthRequiredException, AppException)
QM_DECLARE_APP_EXCEPTION(MergeAlreadyInFlightException, AppException)
QM_DECLARE_APP_EXCEPTION(MergeDisabledException, AppException)

#undef QM_DECLARE_APP_EXCEPTION

// A sign-in identity that the user tried to link belongs to another profile.
class AccountConflictException : public AppException {
public:
    AccountConflictException(QString message, QString provider);
    QString typeName() const override { return QStringLiteral("AccountConflictException"); }
    const QString& provider() const noexcept { return m_provider; }

private:
    QString m_provider;
};

// An error response of the link-processing endpoint: the message is the status text, or "Server error".
HttpException makeHttpException(const QString& statusText, std::exception_ptr cause = {});

} // namespace qm
