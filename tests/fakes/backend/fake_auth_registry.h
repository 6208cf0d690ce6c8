#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace qmtest {

struct FakeUser {
    QString id;
    QString email;
    QString displayName;
};

// Users and the bearer tokens that stand for them. Shared between the fake servers of one test (the hosted
// backend issues tokens, the application API accepts them).
class FakeAuthRegistry {
public:
    // Adds (or replaces) a user; an empty id gets a fresh UUID. Returns the id.
    QString addUser(QString id = {}, QString email = {}, QString displayName = {});
    std::optional<FakeUser> user(const QString& id) const;
    QList<FakeUser> users() const;
    bool hasUser(const QString& id) const { return m_users.contains(id); }

    // A fresh random token for the user (added on the fly when unknown).
    QString issueToken(const QString& userId);
    // A token of the test's choosing.
    void addToken(const QString& token, const QString& userId);
    void revokeToken(const QString& token) { m_tokens.remove(token); }
    void revokeTokensOf(const QString& userId);
    // The user a token stands for; nothing when the token is unknown or revoked (unless a fallback is set).
    std::optional<QString> userForToken(const QString& token) const;
    // Takes every unknown non-empty token as this user (for running the program by hand); nothing = off.
    void setFallbackUser(std::optional<QString> userId) { m_fallbackUser = std::move(userId); }

    void clear();

private:
    QHash<QString, FakeUser> m_users;
    QList<QString> m_order;
    QHash<QString, QString> m_tokens;
    std::optional<QString> m_fallbackUser;
};

} // namespace qmtest
