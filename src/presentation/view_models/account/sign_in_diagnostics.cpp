#include "presentation/view_models/account/sign_in_diagnostics.h"

#include "core/config/app_flavor.h"

#include <QStringList>
#include <QUrl>

namespace qm {

bool SignInDiagnostics::sheetAvailable() {
    return sheetAvailableFor(AppFlavor::environment());
}

QString SignInDiagnostics::text() const {
    QStringList lines;
    lines << QStringLiteral("Environment: ") + appEnv + QStringLiteral(" (") + environmentLabel +
                 QStringLiteral(")");
    lines << QStringLiteral("App: ") + appName;
    lines << QStringLiteral("API: ") + apiBaseUrl;
    const QUrl supabase(supabaseUrl, QUrl::StrictMode);
    const QString host = supabase.isValid() ? supabase.host() : QString();
    lines << QStringLiteral("Supabase host: ") + (host.isEmpty() ? QStringLiteral("(invalid URL)") : host);
    const QString userId = user ? user->id() : QStringLiteral("null");
    lines << QStringLiteral("User: ") + userId + QLatin1Char(' ') +
                 ((user && user->isGuest()) ? QStringLiteral("(guest)") : QString());
    if (user && user->email() && !user->email()->isEmpty())
        lines << QStringLiteral("Email: ") + *user->email();
    lines << QStringLiteral("Session: ") + (hasSession ? QStringLiteral("active") : QStringLiteral("none"));
    if (hasSession) {
        lines << QStringLiteral("Access expires: ") +
                     (sessionExpiresAt ? sessionExpiresAt->toString(Qt::ISODateWithMs) : QStringLiteral("unknown"));
    }
    if (lastSignInError && !lastSignInError->isEmpty())
        lines << QStringLiteral("Last sign-in error:") + QLatin1Char('\n') + *lastSignInError;
    return lines.join(QLatin1Char('\n'));
}

} // namespace qm
