/*
 * Runs two in-memory servers in one process, a REST API and a hosted backend, each on its own port
 * of 127.0.0.1. The command line is read first; then keys, an optional seed file and an optional
 * fallback user are put in place before the server concerned starts to listen, so the first
 * request already meets the full state. The hosted backend is given the API's auth object. Both
 * servers live on main's stack and are driven by the Qt event loop until the program ends.
 */
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_auth_registry.h"
#include "fakes/backend/fake_hosted_backend.h"

#include "core/utils/clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

// Returns 2 for an option or seed it cannot use, 1 when a port is malformed or cannot be opened,
// and otherwise the result of the event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmere-fake-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("In-memory stand-in for the application's REST API and the hosted backend."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (default 8787)."),
                                        QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("JSON file with users, tokens and rows."),
                                        QStringLiteral("file"));
    const QCommandLineOption anyTokenOption(
        QStringLiteral("any-token-user"),
        QStringLiteral("Accept every unknown bearer token as this user (no hosted backend needed)."),
        QStringLiteral("user-id"));
    const QCommandLineOption processKeyOption(
        QStringLiteral("process-key"),
        QStringLiteral("Bearer key POST /process requires (default: the develop build's QM_API_KEY, %1).")
            .arg(QLatin1String(qmtest::FakeApiBackend::kDevelopProcessApiKey)),
        QStringLiteral("key"), QString::fromLatin1(qmtest::FakeApiBackend::kDevelopProcessApiKey));
    const QCommandLineOption anonKeyOption(
        QStringLiteral("anon-key"),
        QStringLiteral("Anonymous key the hosted backend requires (default: the develop build's, %1).")
            .arg(qmtest::FakeHostedBackend::kDevelopAnonKey),
        QStringLiteral("key"), qmtest::FakeHostedBackend::kDevelopAnonKey);
    const QCommandLineOption hostedPortOption(QStringLiteral("hosted-port"),
                                              QStringLiteral("Port of the hosted backend on 127.0.0.1 "
                                                             "(default 54321, the develop build's)."),
                                              QStringLiteral("port"), QStringLiteral("54321"));
    parser.addOption(portOption);
    parser.addOption(anonKeyOption);
    parser.addOption(hostedPortOption);
    parser.addOption(seedOption);
    parser.addOption(anyTokenOption);
    parser.addOption(processKeyOption);
    // Ends the process itself on --help or an unknown option, so the code below runs only with
    // options that parsed.
    parser.process(app);

    qmtest::FakeApiBackend backend;
    backend.followClock(&qm::Clock::system());
    backend.setEchoRequests(true);
    // The option has a default, so an empty value here means that it was given as empty on the
    // command line.
    if (parser.value(processKeyOption).isEmpty()) {
        std::fprintf(stderr, "--process-key may not be empty\n");
        return 2;
    }
    backend.setProcessApiKey(parser.value(processKeyOption));

    // The seed fills both servers: the API's rows and accounts, and the accounts the browser sign-in gives.
    qmtest::FakeHostedBackend hosted;
    if (parser.isSet(seedOption)) {
        QFile file(parser.value(seedOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "Cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        QString error;
        // The tests short-circuit: the hosted backend sees the seed only after the API has taken
        // it, and error holds the text of whichever refused. If the document is not an object, the
        // message comes from the JSON parser.
        if (!doc.isObject() || !backend.loadSeed(doc.object(), &error) ||
            !hosted.loadSeed(doc.object(), &error)) {
            std::fprintf(stderr, "Bad seed %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(doc.isObject() ? error : parseError.errorString()));
            return 2;
        }
    }

    if (parser.isSet(anyTokenOption)) {
        const QString userId = parser.value(anyTokenOption);
        // The account is added first, so the fallback names a user the backend already has.
        backend.addUser(userId);
        backend.auth().setFallbackUser(userId);
    }

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The range is checked before the cast, since quint16 would wrap: 65536 would turn into port
    // 0.
    if (!ok || port > 65535 || !backend.listen(quint16(port))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(portOption)));
        return 1;
    }
    std::printf("Fake backend listening on %s\n", qPrintable(backend.baseUrl().toString()));
    // The hosted backend's auth, functions and realtime at the develop flavour's SUPABASE_URL; its tokens
    // are accepted by the API above.
    hosted.useAuth(backend.sharedAuth());
    hosted.followClock(&qm::Clock::system());
    if (parser.value(anonKeyOption).isEmpty()) {
        std::fprintf(stderr, "--anon-key may not be empty\n");
        return 2;
    }
    hosted.setAnonKey(parser.value(anonKeyOption));
    const uint hostedPort = parser.value(hostedPortOption).toUInt(&ok);
    if (!ok || hostedPort > 65535 || !hosted.listen(quint16(hostedPort))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(hostedPortOption)));
        return 1;
    }
    std::printf("Fake hosted backend listening on %s\n", qPrintable(hosted.url().toString()));
    // Standard output is usually buffered when it is not a terminal, and exec() does not return
    // while the servers run; without the flush a script waiting for these addresses might never
    // see them.
    std::fflush(stdout);
    return app.exec();
}
