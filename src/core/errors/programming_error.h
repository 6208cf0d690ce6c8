#pragma once

#include <stdexcept>

namespace qm {

// A fault of the program itself (a broken invariant, a single-row read that found several rows).
// Code that wraps failures into AppExceptions lets these pass unchanged.
class ProgrammingError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace qm
