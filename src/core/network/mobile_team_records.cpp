/*
 * Reads the JSON answers about teams, members and invites into plain structs. Each fromJson starts
 * from a default record and fills it key by key; a required text that is missing throws, so no
 * partly filled record is returned. Optional texts either take a fallback through textWithDefault
 * or stay unset in a std::optional. MobileDissolveProgress differs: it is read with the coerce
 * helpers and can also be written back to JSON.
 */
#include "core/network/mobile_team_records.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// The fallback stands in only when stringOrNull finds no text; a value of another type still
// throws, with the context passed along.
QString textWithDefault(const QJsonObject& json, QLatin1StringView key, const QString& fallback,
                        const char* context) {
    return wire::stringOrNull(json, key, context).value_or(fallback);
}

} // namespace

MobileTeamRecord MobileTeamRecord::fromJson(const QJsonObject& json) {
    constexpr const char* context = "MobileTeamRecord";
    MobileTeamRecord r;
    r.id = wire::requiredString(json, "id"_L1, context);
    r.name = textWithDefault(json, "name"_L1, QString(), context);
    // The same default stands in the struct's initialiser, so change both together. The text is
    // stored without a check against the known roles.
    r.role = textWithDefault(json, "role"_L1, u"member"_s, context);
    // A null count reads as 0, while a number sent as text, such as "5", throws.
    r.memberCount = wire::mobileApiJsonInt(json.value("member_count"_L1));
    r.createdAt = wire::readTime(json.value("created_at"_L1));
    r.maxTeamSize = wire::mobileApiJsonInt(json.value("max_team_size"_L1));
    return r;
}

MobileMemberRecord MobileMemberRecord::fromJson(const QJsonObject& json) {
    constexpr const char* context = "MobileMemberRecord";
    MobileMemberRecord r;
    r.userId = wire::requiredString(json, "user_id"_L1, context);
    r.role = textWithDefault(json, "role"_L1, u"member"_s, context);
    r.joinedAt = wire::readTime(json.value("joined_at"_L1));
    // Name and email stay unset when absent, so callers can tell "not sent" from a text.
    r.displayName = wire::stringOrNull(json, "display_name"_L1, context);
    r.email = wire::stringOrNull(json, "email"_L1, context);
    return r;
}

MobileDissolveProgress MobileDissolveProgress::fromJson(const QJsonObject& json) {
    MobileDissolveProgress r;
    r.status = coerceString(json.value("status"_L1));
    r.done = coerceInt(json.value("done"_L1));
    r.total = coerceInt(json.value("total"_L1));
    return r;
}

// Uses the keys that fromJson reads, so the result can be read back with it.
QJsonObject MobileDissolveProgress::toJson() const {
    return QJsonObject{{u"status"_s, status}, {u"done"_s, done}, {u"total"_s, total}};
}

MobileInviteListItem MobileInviteListItem::fromJson(const QJsonObject& json) {
    constexpr const char* context = "MobileInviteListItem";
    MobileInviteListItem r;
    r.id = wire::requiredString(json, "id"_L1, context);
    r.uses = wire::mobileApiJsonInt(json.value("uses"_L1));
    r.maxUses = wire::mobileApiJsonInt(json.value("max_uses"_L1));
    r.expiresAt = wire::readTime(json.value("expires_at"_L1));
    r.createdAt = wire::readTime(json.value("created_at"_L1));
    r.createdBy = wire::requiredString(json, "created_by"_L1, context);
    // Checked before reading, because assigning any time would set the optional and make an invite
    // that is still open look revoked.
    const QJsonValue revoked = json.value("revoked_at"_L1);
    if (!revoked.isUndefined() && !revoked.isNull())
        r.revokedAt = wire::readTime(revoked);
    return r;
}

// The four texts are all required: an answer without one of them throws.
MobileCreateInviteResponse MobileCreateInviteResponse::fromJson(const QJsonObject& json) {
    constexpr const char* context = "MobileCreateInviteResponse";
    MobileCreateInviteResponse r;
    r.token = wire::requiredString(json, "token"_L1, context);
    r.deepLink = wire::requiredString(json, "deep_link"_L1, context);
    r.qrPayload = wire::requiredString(json, "qr_payload"_L1, context);
    r.expiresAt = wire::readTime(json.value("expires_at"_L1));
    r.inviteId = wire::requiredString(json, "invite_id"_L1, context);
    return r;
}

MobileInvitePreview MobileInvitePreview::fromJson(const QJsonObject& json) {
    constexpr const char* context = "MobileInvitePreview";
    MobileInvitePreview r;
    r.teamName = textWithDefault(json, "team_name"_L1, QString(), context);
    r.inviterDisplayName = wire::stringOrNull(json, "inviter_display_name"_L1, context);
    r.memberCount = wire::mobileApiJsonInt(json.value("member_count"_L1));
    // Taken from the server's own flag, not worked out from memberCount.
    r.isFull = coerceBool(json.value("is_full"_L1));
    return r;
}

MobileAcceptInviteResponse MobileAcceptInviteResponse::fromJson(const QJsonObject& json) {
    constexpr const char* context = "MobileAcceptInviteResponse";
    MobileAcceptInviteResponse r;
    // The one required field: without the workspace id the answer throws, whereas a missing role
    // falls back to "member".
    r.workspaceId = wire::requiredString(json, "workspace_id"_L1, context);
    r.role = textWithDefault(json, "role"_L1, u"member"_s, context);
    r.alreadyMember = coerceBool(json.value("already_member"_L1));
    return r;
}

} // namespace qm
