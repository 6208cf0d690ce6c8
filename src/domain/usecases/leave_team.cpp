/*
 * Trims both ids only to test for blanks; as a coroutine it delivers the exception when the task
 * is awaited, not from the call itself.
 */
#include "domain/usecases/leave_team.h"

#include "core/errors/app_exception.h"
#include "domain/repositories/workspace_repository.h"
#include "core/utils/unicode_text.h"
#include "domain/text_rules.h"

namespace qm {

QCoro::Task<void> LeaveTeam::call(Params params) {
    if (unicodeTrimmed(params.teamId).isEmpty() || unicodeTrimmed(params.userId).isEmpty())
        throw ValidationException(QStringLiteral("Team and user id are required"));
    co_await m_workspaces.removeMember(params.teamId, params.userId);
}

} // namespace qm
