#pragma once

#include "core/network/desktop_proxy_settings.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QUrl;

namespace qm {

class Clock;
class DesktopProxyState;
class PreferenceStore;
struct DesktopProxyHealthAnswer;
struct DesktopProxyHealthLimits;

// The HTTP seam of the proxy test: one GET within the given limits. Answers any status with its body; throws
// HttpClientException on a time-out or a connection failure.
using DesktopProxyHealthGet =
    std::function<QCoro::Task<DesktopProxyHealthAnswer>(QUrl url, DesktopProxyHealthLimits limits)>;

struct DesktopProxyOptions {
    Clock* clock = nullptr; // the system clock when null
    // The preference store, opened afresh for each load and save (the settings file when null).
    std::function<std::shared_ptr<PreferenceStore>()> openPreferences;
    // Reads the platform's proxy settings: `scutil --proxy` on macOS, Qt's system proxy query elsewhere.
    std::function<QCoro::Task<SystemProxyDirectives>()> readSystemProxy;
    // The base URL of the application's own API (the build's when null).
    std::function<QString()> apiBaseUrl;
    DesktopProxyHealthGet healthGet; // a plain QNetworkAccessManager GET when null
    std::chrono::milliseconds systemReadLimit{3000};
    std::chrono::milliseconds healthConnectLimit{12000};
    std::chrono::milliseconds healthReceiveLimit{12000};
};

// Decides for every connection the process opens whether it goes direct or through a proxy: no proxy, the
// system proxy, or a host and port the user entered. install() puts a QNetworkProxyFactory in place for the
// whole application, so every QNetworkAccessManager and socket asks findProxy(); loopback always goes direct.
// The settings live in the preference store; the system proxy is read again only on install, save and test
// in system mode, and before a sign-in.
class DesktopProxy {
public:
    // The connect limit that every HTTP client of the process applies (the HTTP pipeline reads it).
    static constexpr std::chrono::milliseconds connectTimeout{12000};

    explicit DesktopProxy(DesktopProxyOptions options = {});
    ~DesktopProxy();
    DesktopProxy(const DesktopProxy&) = delete;
    DesktopProxy& operator=(const DesktopProxy&) = delete;

    // The process-wide instance that the start-up, the sign-in and the settings screen share.
    static DesktopProxy& instance();

    // Installs the application proxy factory, loads the stored setting and reads the system proxy.
    QCoro::Task<void> install();
    // "DIRECT" or "PROXY host:port" for a connection to `url`.
    QString findProxy(const QUrl& url) const;
    QCoro::Task<void> refreshSystemProxy();
    // Stores mode, host and port; in system mode reads the system proxy again.
    QCoro::Task<void> save();
    // Puts the factory back when something replaced it; in system mode reads the system proxy again.
    QCoro::Task<void> prepareForSignIn();
    // Throws when the API's health endpoint cannot be reached through the current setting: HttpException
    // "HTTP <status>", NetworkException "Health response was not a JSON object" (or the JSON parser's
    // message), HttpClientException for a time-out or connection failure.
    QCoro::Task<void> testHealth();

    DesktopProxyMode mode() const;
    QString host() const;
    int port() const;
    // Take effect at once for new connections; stored by save().
    void setMode(DesktopProxyMode mode);
    void setHost(const QString& host);
    void setPort(int port);

    // True while the factory that install() put in place is the application's proxy factory.
    static bool isFactoryInstalled();

private:
    void installFactory();
    Clock& clock() const;

    DesktopProxyOptions m_options;
    std::shared_ptr<DesktopProxyState> m_state;
};

// The start-up step: installs the process-wide proxy before the preference store opens for the rest of
// the application.
QCoro::Task<void> bootstrapQuillmereProxy();

} // namespace qm
