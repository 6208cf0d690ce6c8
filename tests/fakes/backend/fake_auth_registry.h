#pragma once

#include <QDateTime>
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

    // A fresh random token for the user (added on the fly when unknown); it expires at `expiresAt` if given.
    QString issueToken(const QString& userId, std::optional<QDateTime> expiresAt = std::nullopt);
    // A token of the test's choosing.
    void addToken(const QString& token, const QString& userId,
                  std::optional<QDateTime> expiresAt = std::nullopt);
    void revokeToken(const QString& token) {
        m_tokens.remove(token);
        m_expiry.remove(token);
    }
    void revokeTokensOf(const QString& userId);
    // The user a token stands for; nothing when the token is unknown, revoked or (at `now`, when given)
    // expired. An unknown token takes the fallback user when one is set; an expired one never does.
    std::optional<QString> userForToken(const QString& token, const QDateTime& now = {}) const;
    // Takes every unknown non-empty token as this user (for running the program by hand); nothing = off.
    void setFallbackUser(std::optional<QString> userId) { m_fallbackUser = std::move(userId); }

    void clear();

private:
    QHash<QString, FakeUser> m_users;
    QList<QString> m_order;
    QHash<QString, QString> m_tokens;
    QHash<QString, QDateTime> m_expiry;
    std::optional<QString> m_fallbackUser;
};

} // namespace qmtest
