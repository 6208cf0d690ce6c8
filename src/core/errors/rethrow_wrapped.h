#pragma once

#include "core/errors/error_text.h"
#include "core/errors/programming_error.h"

#include <QString>

#include <exception>
#include <utility>

namespace qm {

// For the catch blocks that turn lower-level failures into the application's own kind:
//     catch (...) { rethrowWrapped<DatabaseException>(QStringLiteral("Failed to save link")); }
// An expected failure is raised again as E(message) with the failure as its cause (the message may be a
// wording, for a failure worded for the person); a programming error
// (std::logic_error, ProgrammingError) or anything that is not an exception object passes unchanged, so a
// broken invariant is never disguised as an ordinary failure.
template <typename E, typename Message = QString> [[noreturn]] void rethrowWrapped(Message message) {
    std::exception_ptr current = std::current_exception();
    if (!current)
        throw ProgrammingError("rethrowWrapped called outside a catch block");
    if (!isExpectedFailure(current))
        std::rethrow_exception(current);
    throw E(std::move(message), std::move(current));
}

} // namespace qm
