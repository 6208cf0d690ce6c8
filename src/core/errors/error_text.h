#pragma once

#include <QString>

#include <exception>

namespace qm {

// Text form and type name of any caught error, for logs and crash reports.
// AppExceptions give "<kind>: <message>"; other std::exceptions their what(); anything else a fixed text.
QString errorText(const std::exception_ptr& error);
QString errorTypeName(const std::exception_ptr& error);

// True when the error is one of the application's expected failures (an AppException or another
// runtime failure), false for programming errors (std::logic_error and its kin).
bool isExpectedFailure(const std::exception_ptr& error);

} // namespace qm
