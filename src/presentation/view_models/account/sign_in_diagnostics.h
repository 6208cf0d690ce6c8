#pragma once

#include "domain/entities/user_entity.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

// The develop build's sign-in diagnostics: where the application signs in and what it holds. Never a
// token: the session is reported only as present or not, with its expiry.
struct SignInDiagnostics {
    QString appEnv;           // APP_ENV, "develop" when unset
    QString environmentLabel; // "PROD" or "DEV"
    QString appName;
    QString apiBaseUrl;
    QString supabaseUrl;
    std::optional<UserEntity> user;
    bool hasSession = false;
    std::optional<QDateTime> sessionExpiresAt;
    std::optional<QString> lastSignInError;

    // One line per fact in the interface language, joined with "\n".
    QString text() const;

    // The sheet exists only in a build whose flavour is exactly "develop".
    static bool sheetAvailable();
    static bool sheetAvailableFor(const QString& appEnv) { return appEnv == QLatin1String("develop"); }
};

} // namespace qm
