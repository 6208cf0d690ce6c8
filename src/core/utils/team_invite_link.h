#pragma once

#include <QString>

#include <optional>

namespace qm {

// The localized texts of invite shares and e-mails; the message catalogue implements it.
class TeamInviteMessages {
public:
    virtual ~TeamInviteMessages() = default;
    virtual QString teamInviteEmailSubject(const QString& teamName, const QString& productName) const = 0;
    virtual QString teamInviteShareMessage(const QString& teamName, const QString& productName,
                                           const QString& link) const = 0;
    virtual QString teamInviteEmailHello() const = 0;
    virtual QString teamInviteEmailBody(const QString& teamName, const QString& productName,
                                        const QString& sender, const QString& link) const = 0;
};

// The product name that invite texts show.
QString inviteProductDisplayName();
// The web application's base address ("https://" and its public host), a build setting.
QString inviteWebBaseUrl();

// The invite token found in pasted or scanned text (a web join link, a deep link with the host
// "join", a "/join/<token>" path or the bare token), or null. Tokens outside the URL-safe alphabet
// (letters, digits, "-", ".", "_", "~"; not only dots) are refused, so a token can never add a path,
// query or fragment to a request or route it is put into.
std::optional<QString> parseInviteTokenInput(const QString& text);
// The longest token taken from outside (a link, a pasted text, a scanned code): far above any token the
// server hands out, and short enough that no address can fill a request, a route or the store with one.
inline constexpr qsizetype kMaxInviteTokenLength = 128;
// True for a token of the URL-safe alphabet that is not only dots and at most kMaxInviteTokenLength long.
bool isValidInviteToken(const QString& token);
// The token percent-encoded as one path segment, for API paths and routes.
QString inviteTokenPathSegment(const QString& token);

// The invite's ready link when not blank, else the web join link of its token, else null.
std::optional<QString> resolveTeamInviteLink(const std::optional<QString>& deepLink,
                                             const std::optional<QString>& token);
// The web join link: base address, "/join/" and the token as one path segment.
QString teamInviteDeepLink(const QString& token);

QString teamInviteSenderLabel(const std::optional<QString>& displayName, const std::optional<QString>& email);
QString composeTeamInviteEmail(const QString& senderLabel, const TeamInviteMessages& messages,
                               const QString& link, const QString& teamName);
// "mailto:?subject=…&body=…" with both parts percent-encoded as URI components.
QString teamInviteMailtoAddress(const QString& link, const QString& senderLabel,
                                const TeamInviteMessages& messages, const QString& teamName);

} // namespace qm
