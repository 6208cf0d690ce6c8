#pragma once

#include "core/errors/app_exception.h"

namespace qm {

// Data from outside (a server's answer, a row of a page, an imported file) that has the wrong type or shape.
// It is the sender's fault, not ours: the request or the one row fails cleanly with a message, like a bad
// response, and every wrapper treats it as an ordinary failure.
class MalformedDataException : public AppException {
public:
    using AppException::AppException;
    QString typeName() const override { return QStringLiteral("MalformedDataException"); }
};

} // namespace qm
