/*
 * Turns an account's loosely typed metadata into a user, accepting only entries that really hold
 * text.
 */
#include "domain/entities/user_entity.h"

#include "core/utils/unicode_text.h"
#include "domain/text_rules.h"

#include <QMetaType>

namespace qm {

namespace {

// Nothing for a missing key or another type, so a number is not converted; empty text is returned
// as it is.
std::optional<QString> textEntry(const QVariantMap& metadata, const QString& key) {
    const QVariant value = metadata.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<QString> UserEntity::displayNameFromMetadata(const QVariantMap& metadata) {
    // Order is priority: with "display_name" of two spaces and "full_name" of " Ann ", the first
    // trims to empty and the result is "Ann".
    for (const auto* key : {"display_name", "full_name", "name"}) {
        if (const auto text = textEntry(metadata, QString::fromLatin1(key))) {
            QString trimmed = unicodeTrimmed(*text);
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    return std::nullopt;
}

UserEntity UserEntity::fromAccount(QString id, std::optional<QString> email, const QVariantMap& metadata) {
    return UserEntity({
        .id = std::move(id),
        .email = std::move(email),
        .displayName = displayNameFromMetadata(metadata),
        .avatarUrl = textEntry(metadata, QStringLiteral("avatar_url")),
    });
}

} // namespace qm
