/*
 * Reads team invite tokens from what a person typed or pasted, and builds the links and mail text
 * that carry them. On the way in, the text is trimmed, searched for a token and the token checked.
 * On the way out, a token is percent-encoded behind the web base address and "/join/", and the
 * link goes into a message that can be wrapped in a mailto address.
 */
#include "core/utils/team_invite_link.h"

#include "core/utils/unicode_text.h"
#include "core/utils/uri_reference.h"

#include <QUrl>

#include <algorithm>

#ifndef QM_INVITE_WEB_BASE_URL
// A build may define its own base. It must not end in a slash, since "/join/" is appended
// directly.
#define QM_INVITE_WEB_BASE_URL "https://quillmere.app"
#endif

namespace qm {

namespace {

const QString kJoin = QStringLiteral("/join/");
constexpr qsizetype kMinBareTokenLength = 8;

// Looks after the first "/join/". Raw text needs the cut: "Join at /join/abc123?x=1 now" gives
// "abc123". A slash in what remains means more path segments, so "/join/abc/" gives no token.
std::optional<QString> tokenAfterJoin(QStringView text, bool cutAtDelimiters) {
    const qsizetype at = text.indexOf(kJoin);
    if (at < 0)
        return std::nullopt;
    QStringView rest = text.sliced(at + kJoin.size());
    if (cutAtDelimiters) {
        const auto end = std::find_if(rest.begin(), rest.end(), [](QChar c) {
            return c.isSpace() || c == QLatin1Char('#') || c == QLatin1Char('?');
        });
        rest = rest.first(end - rest.begin());
    }
    if (rest.isEmpty() || rest.contains(QLatin1Char('/')))
        return std::nullopt;
    return rest.toString();
}

// Goes from the strictest reading to the loosest: the path of a URI, then "/join/" anywhere in the
// text, such as a link inside a sentence, then the whole text as a bare token.
std::optional<QString> findToken(const QString& text) {
    if (const auto uri = UriReference::parse(text); uri && !uri->path().isEmpty()) {
        // An invite location is "/join/" and a token; otherwise "/join/" may stand deeper in the path.
        if (const auto token = tokenAfterJoin(uri->path(), false))
            return token;
    }
    if (const auto token = tokenAfterJoin(text, true))
        return token;
    // With no "/join/" to mark it, a single word counts as a token only from 8 characters on:
    // "abc12345" passes, "abc1234" does not.
    const bool bare = !text.contains(QLatin1Char('/')) &&
                      std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
    if (bare && text.size() >= kMinBareTokenLength)
        return text;
    return std::nullopt;
}

// Escapes "&", "=", "#" and line breaks, so a team name such as "R&D" becomes "R%26D" and cannot
// split the mailto query.
QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

} // namespace

QString inviteProductDisplayName() {
    return QStringLiteral("Quillmere");
}

QString inviteWebBaseUrl() {
    return QStringLiteral(QM_INVITE_WEB_BASE_URL);
}

bool isValidInviteToken(const QString& token) {
    if (token.size() > kMaxInviteTokenLength)
        return false;
    // all_of is true for an empty range, hence the separate test for empty. The ranges are spelled
    // out because QChar's letter tests would also accept letters outside ASCII.
    const bool urlSafe = !token.isEmpty() && std::all_of(token.begin(), token.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
               u == '.' || u == '_' || u == '~';
    });
    // "." and ".." are dot segments: a request path would lose or climb a segment.
    return urlSafe && std::any_of(token.begin(), token.end(), [](QChar c) { return c != QLatin1Char('.'); });
}

QString inviteTokenPathSegment(const QString& token) {
    return QString::fromLatin1(QUrl::toPercentEncoding(token));
}

std::optional<QString> parseInviteTokenInput(const QString& text) {
    const QString trimmed = unicodeTrimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    // The minimum length applies to bare words only: "/join/abc" is accepted, while "abc" alone is
    // not.
    auto token = findToken(trimmed);
    if (!token || !isValidInviteToken(*token))
        return std::nullopt;
    return token;
}

// A link that is not blank wins over the token and is returned trimmed but otherwise unchanged; a
// link is built from the token only without one.
std::optional<QString> resolveTeamInviteLink(const std::optional<QString>& deepLink,
                                             const std::optional<QString>& token) {
    const QString link = unicodeTrimmed(deepLink);
    if (!link.isEmpty())
        return link;
    const QString trimmedToken = unicodeTrimmed(token);
    if (!trimmedToken.isEmpty())
        return teamInviteDeepLink(trimmedToken);
    return std::nullopt;
}

QString teamInviteDeepLink(const QString& token) {
    return inviteWebBaseUrl() + kJoin + inviteTokenPathSegment(token);
}

QString teamInviteSenderLabel(const std::optional<QString>& displayName,
                              const std::optional<QString>& email) {
    const QString name = unicodeTrimmed(displayName);
    const QString address = unicodeTrimmed(email);
    // An account whose name is its mail address, in whatever letter case, would otherwise show it
    // twice.
    if (!name.isEmpty() && !address.isEmpty() && name.toLower() != address.toLower())
        return name + QStringLiteral(" (") + address + QLatin1Char(')');
    if (!name.isEmpty())
        return name;
    if (!address.isEmpty())
        return address;
    return inviteProductDisplayName();
}

QString composeTeamInviteEmail(const QString& senderLabel, const TeamInviteMessages& messages,
                               const QString& link, const QString& teamName) {
    return messages.teamInviteEmailHello() + QStringLiteral("\n\n") +
           messages.teamInviteEmailBody(teamName, inviteProductDisplayName(), senderLabel, link);
}

// Has no recipient, so the person picks one in the mail program. Subject and body are encoded
// separately, which leaves the "&" between them as the only separator.
QString teamInviteMailtoAddress(const QString& link, const QString& senderLabel,
                                const TeamInviteMessages& messages, const QString& teamName) {
    const QString subject = messages.teamInviteEmailSubject(teamName, inviteProductDisplayName());
    return QStringLiteral("mailto:?subject=") + encodeUriComponent(subject) + QStringLiteral("&body=") +
           encodeUriComponent(composeTeamInviteEmail(senderLabel, messages, link, teamName));
}

} // namespace qm
