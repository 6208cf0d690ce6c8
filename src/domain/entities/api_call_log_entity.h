#pragma once

#include <QString>

namespace qm {

// One call of the link-processing service for a link, as the call log keeps it.
class ApiCallLogEntity {
public:
    struct Fields {
        QString id;
        QString linkId;
        QString callType;
        QString state;
    };

    explicit ApiCallLogEntity(Fields fields) : m(std::move(fields)) {}

    const QString& id() const { return m.id; }
    const QString& linkId() const { return m.linkId; }
    const QString& callType() const { return m.callType; }
    const QString& state() const { return m.state; }
    const Fields& fields() const { return m; }

    friend bool operator==(const ApiCallLogEntity& a, const ApiCallLogEntity& b) { return a.m.id == b.m.id; }
    QString toString() const;

private:
    Fields m;
};

size_t qHash(const ApiCallLogEntity& entry, size_t seed = 0) noexcept;

} // namespace qm
