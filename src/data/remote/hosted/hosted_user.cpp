/*
 * Turns the hosted backend's user JSON into plain values: the user conversion hands each element
 * of the identities array to the identity conversion, and both keep their source object next to
 * the parsed fields. Only an unusable user id is an error; other absent or mistyped fields end up
 * empty.
 */
#include "data/remote/hosted/hosted_user.h"

#include "core/errors/malformed_data_exception.h"

#include <QJsonArray>

namespace qm {

HostedIdentity HostedIdentity::fromJson(const QJsonObject& json) {
    HostedIdentity identity;
    identity.id = json.value(QStringLiteral("id")).toString();
    // Without a string identity_id the provider's subject id stands in, so an object with only id
    // "a" gives identityId "a".
    identity.identityId = json.value(QStringLiteral("identity_id")).toString(identity.id);
    identity.provider = json.value(QStringLiteral("provider")).toString();
    identity.identityData = json.value(QStringLiteral("identity_data")).toObject();
    identity.raw = json;
    return identity;
}

HostedUser HostedUser::fromJson(const QJsonObject& json) {
    HostedUser user;
    user.id = json.value(QStringLiteral("id")).toString();
    // toString() gives an empty text for a missing or non-string value, so a numeric id is refused
    // too.
    if (user.id.isEmpty())
        throw MalformedDataException(QStringLiteral("user without an id"));
    user.email = json.value(QStringLiteral("email")).toString();
    user.userMetadata = json.value(QStringLiteral("user_metadata")).toObject();
    const QJsonArray identities = json.value(QStringLiteral("identities")).toArray();
    for (const QJsonValue& identity : identities)
        user.identities.append(HostedIdentity::fromJson(identity.toObject()));
    const QJsonValue lastSignIn = json.value(QStringLiteral("last_sign_in_at"));
    if (lastSignIn.isString())
        user.lastSignInAt = lastSignIn.toString();
    user.raw = json;
    return user;
}

} // namespace qm
