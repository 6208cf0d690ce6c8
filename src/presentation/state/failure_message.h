#pragma once

#include <QString>

#include <exception>

namespace qm {

// What a screen shows of a failed server step: the message of an AppException or of an API error, else the
// error's text form.
QString failureMessage(const std::exception_ptr& error);

} // namespace qm
