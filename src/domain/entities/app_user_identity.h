#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace qm {

// One sign-in method linked to the account.
class AppUserIdentity {
public:
    struct Fields {
        QString id;
        QString provider; // "google", "apple", …
        std::optional<QVariantMap> identityData;
    };

    explicit AppUserIdentity(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const QString& provider() const { return m.provider; }
    const std::optional<QVariantMap>& identityData() const { return m.identityData; }
    const Fields& fields() const { return m; }

    friend bool operator==(const AppUserIdentity& a, const AppUserIdentity& b) {
        return a.m.id == b.m.id && a.m.provider == b.m.provider;
    }
    QString toString() const;

private:
    Fields m;
};

// The exclusive or of the hashes of id and provider.
size_t qHash(const AppUserIdentity& identity, size_t seed = 0) noexcept;

} // namespace qm
