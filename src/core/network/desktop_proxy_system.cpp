/*
 * Reads the operating system's proxy settings into one directive for http and one for https. On
 * macOS it runs scutil and parses the output; elsewhere it asks Qt on a worker. Both ways run
 * under a time limit, and a failure or time-out is logged and answered with direct connections, so
 * callers see no exception from the lookup itself. ProcessEnd and runToEnd() turn the signals of
 * QProcess into something a coroutine can await.
 */
#include "core/network/desktop_proxy_system.h"

#include "core/bootstrap/with_timeout.h"
#include "core/network/desktop_proxy_parse.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/worker_call.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QUrl>

#include <coroutine>
#include <memory>

namespace qm {

namespace {

const QString kTag = QStringLiteral("DesktopProxy");

// Resumes once the process has ended: finished, or failed to start (which emits no finished).
class ProcessEnd {
public:
    explicit ProcessEnd(QProcess& process) : m_process(process) {}
    // A process that isn't running emits no further signal, so the coroutine must not suspend for
    // it.
    bool await_ready() const noexcept { return m_process.state() == QProcess::NotRunning; }
    void await_suspend(std::coroutine_handle<> handle) {
        // Both connections go before the coroutine resumes: it must be resumed only once, and this
        // awaiter may be gone when resume() returns.
        const auto resume = [this, handle] {
            QObject::disconnect(m_finished);
            QObject::disconnect(m_error);
            handle.resume();
        };
        m_finished = QObject::connect(&m_process, &QProcess::finished, &m_process, resume);
        m_error = QObject::connect(&m_process, &QProcess::errorOccurred, &m_process,
                                   [resume](QProcess::ProcessError error) {
                                       // Other errors don't end the wait. A crash, for instance,
                                       // is followed by finished, which resumes the coroutine.
                                       if (error == QProcess::FailedToStart)
                                           resume();
                                   });
    }
    void await_resume() const noexcept {}

private:
    QProcess& m_process;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_error;
};

// Owns the process through its run, so a run abandoned at the time limit can still finish safely.
QCoro::Task<QString> runToEnd(std::shared_ptr<QProcess> process) {
    co_await ProcessEnd(*process);
    // UnknownError is the value QProcess holds while no error has occurred, so any other value is
    // a failure. The exit status and code then rule out a crash and a non-zero exit.
    if (process->error() != QProcess::UnknownError || process->exitStatus() != QProcess::NormalExit ||
        process->exitCode() != 0)
        throw std::runtime_error("scutil did not run");
    co_return QString::fromUtf8(process->readAllStandardOutput());
}

QString directiveForProxy(const QNetworkProxy& proxy) {
    // A directive can only express an HTTP proxy, so a SOCKS proxy, for example, is reported as
    // DIRECT.
    if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::HttpCachingProxy)
        return QStringLiteral("DIRECT");
    if (proxy.hostName().isEmpty() || proxy.port() == 0)
        return QStringLiteral("DIRECT");
    return QStringLiteral("PROXY ") + proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
}

SystemProxyDirectives queryQtSystemProxy(const QString& apiBaseUrl) {
    const QString host = QUrl(apiBaseUrl.trimmed()).host();
    SystemProxyDirectives directives;
    if (host.isEmpty())
        return directives;
    const auto directiveFor = [&host](const QString& scheme) {
        QUrl url;
        url.setScheme(scheme);
        url.setHost(host);
        const QList<QNetworkProxy> proxies =
            QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
        // Qt lists the proxies in order of preference; only the first is used, with no fallback to
        // the later ones.
        return proxies.isEmpty() ? QStringLiteral("DIRECT") : directiveForProxy(proxies.first());
    };
    directives.http = directiveFor(QStringLiteral("http"));
    directives.https = directiveFor(QStringLiteral("https"));
    return directives;
}

} // namespace

QCoro::Task<SystemProxyDirectives> readScutilProxy(QString program, Clock* clock,
                                                   std::chrono::milliseconds limit) {
    auto process = std::make_shared<QProcess>();
    process->setProgram(program);
    process->setArguments({QStringLiteral("--proxy")});
    // With the null device as input, the child reads end of file at once instead of waiting for
    // data.
    process->setStandardInputFile(QProcess::nullDevice());
    // start() doesn't wait for the program to run; a failed start shows up in runToEnd(), inside
    // the try block.
    process->start();
    QString output;
    try {
        output = co_await withTimeout(clock ? *clock : Clock::system(), limit, runToEnd(process),
                                      QStringLiteral("scutil --proxy took too long"));
    } catch (const std::exception& error) {
        // After a time-out the program may still be running. Killing it lets the abandoned run
        // reach its end and release its share of the process; if the process has already ended,
        // this does nothing.
        process->kill();
        AppLogger::log(QStringLiteral("System proxy unavailable, going direct: ") +
                           QString::fromUtf8(error.what()),
                       kTag);
        // Default directives are DIRECT for both schemes, so the caller can't tell a failed read
        // from a system without a proxy.
        co_return SystemProxyDirectives{};
    }
    SystemProxyDirectives directives;
    // Both directives come from the same output, so they describe one state of the system
    // settings.
    directives.http = DesktopProxyParse::directiveForMac(QStringLiteral("http"), output);
    directives.https = DesktopProxyParse::directiveForMac(QStringLiteral("https"), output);
    co_return directives;
}

QCoro::Task<SystemProxyDirectives> readQtSystemProxy(QString apiBaseUrl, Clock* clock,
                                                     std::chrono::milliseconds limit) {
    const QString base = apiBaseUrl;
    // The lambda captures nothing and takes the URL by value, so its coroutine depends on no local
    // of this function.
    auto lookup = [](QString url) -> QCoro::Task<SystemProxyDirectives> {
        // Qt's system lookup can block for seconds on some platforms, so it runs away from the
        // calling thread.
        co_return co_await runOnWorker(&queryQtSystemProxy, url);
    };
    try {
        co_return co_await withTimeout(clock ? *clock : Clock::system(), limit, lookup(base),
                                       QStringLiteral("system proxy lookup took too long"));
    } catch (const std::exception& error) {
        AppLogger::log(QStringLiteral("System proxy unavailable, going direct: ") +
                           QString::fromUtf8(error.what()),
                       kTag);
    }
    // Reached only after a caught failure; a successful lookup has already returned inside the try
    // block.
    co_return SystemProxyDirectives{};
}

QCoro::Task<SystemProxyDirectives> readPlatformSystemProxy(QString apiBaseUrl, Clock* clock,
                                                           std::chrono::milliseconds limit) {
#ifdef Q_OS_MACOS
    // The scutil dump describes the whole system and not one destination, so the URL has no use
    // here.
    Q_UNUSED(apiBaseUrl);
    co_return co_await readScutilProxy(QStringLiteral("scutil"), clock, limit);
#else
    co_return co_await readQtSystemProxy(apiBaseUrl, clock, limit);
#endif
}

} // namespace qm
