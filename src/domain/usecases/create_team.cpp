/*
 * Rejects a blank team name before the repository is called, then hands on the trimmed one: "  Ops
 * " is created as "Ops".
 */
#include "domain/usecases/create_team.h"

#include "core/errors/app_exception.h"
#include "domain/repositories/workspace_repository.h"
#include "core/utils/unicode_text.h"
#include "domain/text_rules.h"

namespace qm {

QCoro::Task<WorkspaceEntity> CreateTeam::call(QString name) {
    const QString trimmed = unicodeTrimmed(name);
    if (trimmed.isEmpty())
        throw ValidationException(QStringLiteral("Team name must not be empty"));
    co_return co_await m_workspaces.createTeam(trimmed);
}

} // namespace qm
