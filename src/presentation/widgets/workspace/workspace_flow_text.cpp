/*
 * Computes the initials and the role line that the workspace components show.
 */
#include "presentation/widgets/workspace/workspace_flow_text.h"

#include "presentation/helpers/avatar_initials.h"

namespace qm {

QString avatarInitialsFromName(const QString& name) {
    return initialsOfName(name, 2);
}

QString WorkspaceFlowText::roleLine(const QString& role, const QString& email) {
    const QString address = email.trimmed();
    if (address.isEmpty())
        return role;
    // The trimmed address goes in, so blanks around it never show.
    return role + QStringLiteral(" <") + address + QLatin1Char('>');
}

} // namespace qm
