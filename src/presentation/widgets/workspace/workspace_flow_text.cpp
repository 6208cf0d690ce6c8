#include "presentation/widgets/workspace/workspace_flow_text.h"

#include "presentation/helpers/avatar_initials.h"

#include <QRegularExpression>

namespace qm {

QString avatarInitialsFromName(const QString& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return initialsWord(words.first()).left(2).toUpper();
    return (initialsWord(words[0]).left(1) + initialsWord(words[1]).left(1)).toUpper();
}

QString WorkspaceFlowText::roleLine(const QString& role, const QString& email) {
    const QString address = email.trimmed();
    if (address.isEmpty())
        return role;
    return role + QStringLiteral(" <") + address + QLatin1Char('>');
}

} // namespace qm
