/*
 * Keeps key-value pairs in a map behind the secure storage interface. The read, write and remove
 * calls count themselves before an armed failure can throw, so callCount() includes the calls that
 * failed.
 */
#include "fakes/in_memory_secure_storage.h"

namespace qmtest {

QCoro::Task<std::optional<QString>> InMemorySecureStorage::read(QString key) {
    ++m_calls;
    m_failures.throwIfArmed(QStringLiteral("read"));
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> InMemorySecureStorage::write(QString key, QString value) {
    ++m_calls;
    m_failures.throwIfArmed(QStringLiteral("write"));
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemorySecureStorage::remove(QString key) {
    ++m_calls;
    m_failures.throwIfArmed(QStringLiteral("remove"));
    m_values.remove(key);
    co_return;
}

} // namespace qmtest
