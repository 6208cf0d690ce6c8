/*
 * Keeps users and bearer tokens in memory and resolves a token to a user id. Tokens and their
 * optional expiry times sit in two hashes under the same key, so each change to a token has to
 * update both. m_order holds the user ids beside m_users, because a hash has no stable order to
 * list them in.
 */
#include "fakes/backend/fake_auth_registry.h"

#include <QUuid>

namespace qmtest {

QString FakeAuthRegistry::addUser(QString id, QString email, QString displayName) {
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (email.isEmpty())
        email = QStringLiteral("%1@example.test").arg(id.left(8));
    // Replacing a user keeps their original place in users() and avoids a duplicate entry.
    if (!m_users.contains(id))
        m_order.append(id);
    m_users.insert(id, FakeUser{id, email, displayName});
    return id;
}

std::optional<FakeUser> FakeAuthRegistry::user(const QString& id) const {
    const auto it = m_users.constFind(id);
    if (it == m_users.constEnd())
        return std::nullopt;
    return *it;
}

QList<FakeUser> FakeAuthRegistry::users() const {
    QList<FakeUser> list;
    for (const QString& id : m_order)
        list.append(m_users.value(id));
    return list;
}

QString FakeAuthRegistry::issueToken(const QString& userId, std::optional<QDateTime> expiresAt) {
    const QString token = QStringLiteral("tok-") + QUuid::createUuid().toString(QUuid::Id128);
    addToken(token, userId, std::move(expiresAt));
    return token;
}

void FakeAuthRegistry::addToken(const QString& token, const QString& userId,
                                std::optional<QDateTime> expiresAt) {
    if (!m_users.contains(userId))
        addUser(userId);
    m_tokens.insert(token, userId);
    // Adding a token again without an expiry must clear the earlier one, or it would still run
    // out.
    if (expiresAt)
        m_expiry.insert(token, *expiresAt);
    else
        m_expiry.remove(token);
}

void FakeAuthRegistry::revokeTokensOf(const QString& userId) {
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        // erase returns the next entry, so the iterator advances by hand only when nothing was
        // removed.
        if (it.value() == userId) {
            m_expiry.remove(it.key());
            it = m_tokens.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<QString> FakeAuthRegistry::userForToken(const QString& token, const QDateTime& now) const {
    const auto it = m_tokens.constFind(token);
    if (it != m_tokens.constEnd()) {
        const auto expiry = m_expiry.constFind(token);
        // The default `now` is invalid and skips the expiry check. An expired token returns here,
        // before the fallback user is considered.
        if (now.isValid() && expiry != m_expiry.constEnd() && now >= *expiry)
            return std::nullopt;
        return *it;
    }
    if (m_fallbackUser && !token.isEmpty())
        return m_fallbackUser;
    return std::nullopt;
}

void FakeAuthRegistry::clear() {
    m_users.clear();
    m_order.clear();
    m_tokens.clear();
    m_expiry.clear();
    m_fallbackUser.reset();
}

} // namespace qmtest
