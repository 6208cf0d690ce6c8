/*
 * Holds a failure's message with an optional cause and wording, and forms its texts from the
 * virtual typeName() of the concrete kind.
 */
#include "core/errors/app_exception.h"

namespace qm {

AppException::AppException(QString message, std::exception_ptr cause)
    : m_message(std::move(message)), m_cause(std::move(cause)) {}

// Members initialize in declaration order, so the wording is called for m_message before it is
// moved into m_wording. An empty wording gives an empty message instead of throwing
// std::bad_function_call.
AppException::AppException(Wording wording, std::exception_ptr cause)
    : m_message(wording ? wording() : QString()), m_cause(std::move(cause)), m_wording(std::move(wording)) {}

AppException::~AppException() = default;

QString AppException::toString() const {
    return typeName() + QStringLiteral(": ") + m_message;
}

const char* AppException::what() const noexcept {
    // Built lazily: typeName() is virtual and cannot be called from the base constructor.
    auto* self = const_cast<AppException*>(this);
    // A built text holds at least ": ", so an empty m_what means it has not been built yet.
    if (self->m_what.isEmpty()) {
        try {
            self->m_what = toString().toUtf8();
        } catch (...) {
            // what() is noexcept: an exception escaping from the build would terminate the
            // process.
            return "AppException";
        }
    }
    return m_what.constData();
}

AccountConflictException::AccountConflictException(QString message, QString provider)
    : AppException(std::move(message)), m_provider(std::move(provider)) {}

HttpException makeHttpException(const QString& statusText, std::exception_ptr cause) {
    return HttpException(statusText.isEmpty() ? QStringLiteral("Server error") : statusText,
                         std::move(cause));
}

} // namespace qm
