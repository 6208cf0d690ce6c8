#include "fakes/backend/fake_auth_registry.h"

#include <QUuid>

namespace qmtest {

QString FakeAuthRegistry::addUser(QString id, QString email, QString displayName) {
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (email.isEmpty())
        email = QStringLiteral("%1@example.test").arg(id.left(8));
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

QString FakeAuthRegistry::issueToken(const QString& userId) {
    if (!m_users.contains(userId))
        addUser(userId);
    const QString token = QStringLiteral("tok-") + QUuid::createUuid().toString(QUuid::Id128);
    m_tokens.insert(token, userId);
    return token;
}

void FakeAuthRegistry::addToken(const QString& token, const QString& userId) {
    if (!m_users.contains(userId))
        addUser(userId);
    m_tokens.insert(token, userId);
}

void FakeAuthRegistry::revokeTokensOf(const QString& userId) {
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it.value() == userId)
            it = m_tokens.erase(it);
        else
            ++it;
    }
}

std::optional<QString> FakeAuthRegistry::userForToken(const QString& token) const {
    const auto it = m_tokens.constFind(token);
    if (it != m_tokens.constEnd())
        return *it;
    if (m_fallbackUser && !token.isEmpty())
        return m_fallbackUser;
    return std::nullopt;
}

void FakeAuthRegistry::clear() {
    m_users.clear();
    m_order.clear();
    m_tokens.clear();
    m_fallbackUser.reset();
}

} // namespace qmtest
