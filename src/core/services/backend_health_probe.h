#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

class QNetworkAccessManager;

namespace qm {

class Clock;

struct HealthProbeOptions {
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds receiveTimeout{3000};
    // The limits' clock; null: the system clock.
    Clock* clock = nullptr;
};

// The backend's health URL: trimmed, every trailing "/" removed, then "/health" after a text that ends in
// "/api/v1", else "/api/v1/health". Empty for an empty or blank base URL.
QString quillmereHealthUrl(const QString& baseUrl);

// GET the health URL with a client of its own (closed afterwards in every case): true exactly when the
// answer's status is 200. Other statuses, time-outs and failures answer false; an empty URL answers false
// without a request. Never throws.
QCoro::Task<bool> probeQuillmereHealth(QString baseUrl, HealthProbeOptions options = {});

} // namespace qm
