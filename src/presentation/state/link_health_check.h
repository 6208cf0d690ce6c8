#pragma once

#include <QString>

#include <optional>

namespace qm {

// One link whose address the health check asks.
struct HealthCheckCandidate {
    QString linkId;
    QString url;

    bool operator==(const HealthCheckCandidate&) const = default;
};

// What one address answered: the status, or none when no answer arrived.
struct HealthCheckResult {
    QString linkId;
    std::optional<int> statusCode;
    // A status below 400 arrived.
    bool healthy = false;
    // No connection could be made at all (the name did not resolve, the connect failed): says nothing of the
    // link while the device is offline.
    bool connectFailed = false;

    bool operator==(const HealthCheckResult&) const = default;
};

} // namespace qm
