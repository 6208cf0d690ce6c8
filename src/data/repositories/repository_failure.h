#pragma once

#include "core/errors/app_exception.h"
#include "core/errors/rethrow_wrapped.h"

#include <QCoroTask>
#include <QString>

namespace qm {

// The repositories' one failure of the local store: any expected failure of `task` is raised again as
// DatabaseException(message) with it as the cause; programming errors pass unchanged.
template <typename T> QCoro::Task<T> wrapDatabaseFailure(QCoro::Task<T> task, QString message) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        rethrowWrapped<DatabaseException>(message);
    }
}

} // namespace qm
