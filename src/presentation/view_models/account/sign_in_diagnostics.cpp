/*
 * Turns the sign-in facts held by the struct into a labelled text in the current interface
 * language. The facts are read from the fields at call time and nothing is stored, so a language
 * change shows on the next call. Whether the sheet is offered depends on the build's flavour
 * alone, not on those facts.
 */
#include "presentation/view_models/account/sign_in_diagnostics.h"

#include "core/config/app_flavor.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QStringList>
#include <QUrl>

namespace qm {

bool SignInDiagnostics::sheetAvailable() {
    return sheetAvailableFor(AppFlavor::environment());
}

QString SignInDiagnostics::text() const {
    const AppLocalizations& t = L10n::instance().current();
    const auto line = [](const QString& label, const QString& value) { return label + QStringLiteral(": ") + value; };
    QStringList lines;
    lines << line(t.signInDiagnosticsEnvironment(), appEnv + QStringLiteral(" (") + environmentLabel + QLatin1Char(')'));
    lines << line(t.signInDiagnosticsApp(), appName);
    lines << line(t.signInDiagnosticsApi(), apiBaseUrl);
    // Strict parsing turns a malformed address into an invalid URL, and an address without a host
    // gives an empty one. Both read as the invalid-address text; otherwise just the host is shown,
    // without scheme, port or path.
    const QUrl server(supabaseUrl, QUrl::StrictMode);
    const QString host = server.isValid() ? server.host() : QString();
    lines << line(t.signInDiagnosticsServer(), host.isEmpty() ? t.signInDiagnosticsInvalidAddress() : host);
    if (!user)
        lines << line(t.signInDiagnosticsUser(), t.signInDiagnosticsNotSignedIn());
    else if (user->isGuest())
        lines << line(t.signInDiagnosticsUser(), t.signInDiagnosticsGuest());
    else
        lines << line(t.signInDiagnosticsUser(), user->id());
    if (user && user->email() && !user->email()->isEmpty())
        lines << line(t.signInDiagnosticsEmail(), *user->email());
    lines << line(t.signInDiagnosticsSession(),
                  hasSession ? t.signInDiagnosticsSessionActive() : t.signInDiagnosticsSessionNone());
    // The expiry line needs a session; one without a known expiry reads as unknown.
    if (hasSession) {
        lines << line(t.signInDiagnosticsAccessExpires(), sessionExpiresAt ? sessionExpiresAt->toString(Qt::ISODateWithMs)
                                                                           : t.signInDiagnosticsUnknown());
    }
    if (lastSignInError && !lastSignInError->isEmpty())
        lines << t.signInDiagnosticsLastError() + QStringLiteral(":\n") + *lastSignInError;
    return lines.join(QLatin1Char('\n'));
}

} // namespace qm
