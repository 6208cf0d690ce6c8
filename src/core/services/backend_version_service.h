#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace qm {

class Clock;

// Reads the backend's version from its health endpoint, for the settings screen.
class BackendVersionService {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{5000};
        std::chrono::milliseconds receiveTimeout{5000};
        // The limits' clock; null: the system clock.
        Clock* clock = nullptr;
    };

    explicit BackendVersionService(QString healthUrl);
    BackendVersionService(QString healthUrl, Options options);

    // The text under "version" of a 200 answer; nothing for any other answer or failure. Never throws.
    QCoro::Task<std::optional<QString>> fetchVersion() const;

    // Trimmed, one trailing "/" and then one trailing "/api/v1" removed, "/api/v1/health" appended.
    static QString buildHealthUrl(const QString& baseUrl);

    const QString& healthUrl() const { return m_healthUrl; }

private:
    QString m_healthUrl;
    Options m_options;
};

} // namespace qm
