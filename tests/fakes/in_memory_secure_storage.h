#pragma once

#include "core/services/secure_storage_service.h"
#include "fakes/fake_failure.h"

#include <QMap>

namespace qmtest {

// The secure store in memory. Failures are armed per operation ("read", "write", "remove") with
// failures().failNext(...); an armed failure throws before the map is touched.
class InMemorySecureStorage final : public qm::SecureStorageService {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QMap<QString, QString>& values() const { return m_values; }
    void setValues(QMap<QString, QString> values) { m_values = std::move(values); }
    FakeFailures& failures() { return m_failures; }
    int callCount() const { return m_calls; }

private:
    QMap<QString, QString> m_values;
    FakeFailures m_failures;
    int m_calls = 0;
};

} // namespace qmtest
