#pragma once

#include <QCoroTask>
#include <QRectF>
#include <QString>

namespace qm {

class SystemShare;
class TeamInviteMessages;

// Opens the share sheet with the invite text and subject; false when sharing is unavailable or
// fails, true otherwise (also when the user closes the sheet). Never throws.
QCoro::Task<bool> shareTeamInviteLink(SystemShare* share, QRectF anchor, QString link,
                                      const TeamInviteMessages* messages, QString teamName);

// Opens the user's mail program with the invite e-mail; the launcher's answer, false on failure.
QCoro::Task<bool> emailTeamInviteLink(SystemShare* share, QString link, QString senderLabel,
                                      const TeamInviteMessages* messages, QString teamName);

} // namespace qm
