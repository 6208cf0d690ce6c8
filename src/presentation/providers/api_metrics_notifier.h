#pragma once

#include <QObject>

namespace qm {

// Metrics of the API calls for the connectivity indicator. Nothing records any yet: the value is empty.
struct ApiMetrics {};

class ApiMetricsNotifier : public QObject {
    Q_OBJECT
public:
    explicit ApiMetricsNotifier(QObject* parent = nullptr) : QObject(parent) {}

    const ApiMetrics& value() const { return m_value; }

private:
    ApiMetrics m_value;
};

} // namespace qm
