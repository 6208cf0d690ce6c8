#pragma once

#include <QString>

namespace qm {

// The flavour as the rest of the application sees it. The first six getters read the loaded environment
// (their fallback before it is loaded); the last four are fixed when the library is built, except that a
// develop build takes the backend addresses and keys its process environment gave (loadEnvironment).
class AppFlavor {
public:
    static QString environment();
    static bool isProduction();
    static bool isDevelopment();
    static QString environmentLabel();
    static QString appName();
    static QString authCallbackUrl();

    static QString supabaseUrl();
    static QString supabaseAnonKey();
    static QString apiBaseUrl();
    static QString sentryDsn();

private:
    static QString get(const QString& key, const QString& fallback = {});
    static QString builtIn(const QString& key);
};

} // namespace qm
