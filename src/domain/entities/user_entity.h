#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace qm {

// Stands for "nobody signed in" wherever an owner is required: the guest's personal workspace id and the
// default owner of new rows. Nothing owned by it is synced.
inline const QString kGuestUserId = QStringLiteral("00000000-0000-4000-a000-000000000001");

// The signed-in user. No value equality.
class UserEntity {
public:
    struct Fields {
        QString id;
        std::optional<QString> email;
        std::optional<QString> displayName;
        std::optional<QString> avatarUrl;
    };

    explicit UserEntity(Fields fields) : m(std::move(fields)) {}

    // A user from the account's id, e-mail and metadata: the display name is the first of "display_name",
    // "full_name" and "name" that is a text with something besides white space (trimmed), the avatar
    // "avatar_url".
    static UserEntity fromAccount(QString id, std::optional<QString> email, const QVariantMap& metadata);
    static std::optional<QString> displayNameFromMetadata(const QVariantMap& metadata);

    const QString& id() const { return m.id; }
    const std::optional<QString>& email() const { return m.email; }
    const std::optional<QString>& displayName() const { return m.displayName; }
    const std::optional<QString>& avatarUrl() const { return m.avatarUrl; }
    const Fields& fields() const { return m; }

    bool isGuest() const { return m.id == kGuestUserId; }

private:
    Fields m;
};

} // namespace qm
