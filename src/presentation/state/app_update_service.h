#pragma once

#include "presentation/state/app_update_check_result.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace qm {

class Clock;

// Asks the application's backend whether a newer release exists for the running version. Never fails:
// every failure is logged and gives no result.
class AppUpdateService {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{5'000};
    static constexpr std::chrono::milliseconds kReceiveTimeout{5'000};
    static inline const QString kPlatform = QStringLiteral("macos");

    struct Options {
        QString apiBaseUrl;     // the application API's base URL (a build setting)
        QString packageVersion; // "1.4.2"
        QString buildNumber;    // "57"
        bool production = false;
        QString storeUrl; // the store page of the production flavour; empty when there is none
        Clock* clock = nullptr;
        QNetworkAccessManager* network = nullptr;
    };

    explicit AppUpdateService(Options options) : m_options(std::move(options)) {}

    QCoro::Task<std::optional<AppUpdateCheckResult>> checkForUpdate();

    // The base URL trimmed, without one trailing "/", ending in "/api/v1"; empty when there is none.
    static QString apiRoot(const QString& apiBaseUrl);
    // Major and minor of the package version ("0" for a missing piece) and the build number: 1.4.2 build 57
    // is 1.4.57.
    static QString resolveCurrentVersion(const QString& packageVersion, const QString& buildNumber);

private:
    Options m_options;
};

} // namespace qm
