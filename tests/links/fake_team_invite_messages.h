/*
 * Supplies fixed English invite texts through the qm::TeamInviteMessages interface, so tests can
 * compare whole messages without the translation catalogue or the current language.
 */
#pragma once

#include "core/utils/team_invite_link.h"

namespace linkstest {

// English texts of the invite messages.
class FakeTeamInviteMessages final : public qm::TeamInviteMessages {
public:
    QString teamInviteEmailSubject(const QString& team, const QString& product) const override {
        return QStringLiteral("Join Team ") + team + QStringLiteral(" with ") + product +
               QStringLiteral(" Shared Library");
    }
    QString teamInviteShareMessage(const QString& team, const QString& product,
                                   const QString& link) const override {
        // The share message is the subject, a line break and the link, so a change to the subject
        // changes it too: "Join Team A with B Shared Library", then the link.
        return teamInviteEmailSubject(team, product) + QLatin1Char('\n') + link;
    }
    QString teamInviteEmailHello() const override { return QStringLiteral("Hi,"); }
    QString teamInviteEmailBody(const QString& team, const QString& product, const QString& sender,
                                const QString& link) const override {
        return sender + QStringLiteral(" invites you to ") + team + QStringLiteral(" on ") + product +
               QStringLiteral(": ") + link;
    }
};

} // namespace linkstest
