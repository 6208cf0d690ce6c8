#pragma once

#include "core/errors/app_exception.h"

namespace qm {

// A differential sync that cannot go on: the workspace has no cursor yet, or it met too many conflicts.
// The workspace run falls back to a full sync. Text form "RequiresFullSyncException: <message>".
class RequiresFullSyncException : public AppException {
public:
    using AppException::AppException;
    QString typeName() const override { return QStringLiteral("RequiresFullSyncException"); }
};

} // namespace qm
