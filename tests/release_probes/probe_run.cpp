/*
 * Runs a probe coroutine on a Qt event loop with a temporary folder, until it stores its failure
 * count and quits the loop; the count then decides the exit code.
 */
#include "probe_run.h"

#include "core/utils/app_logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace qmprobe {

void drainEvents(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents leaves deferred deletions queued, so deleteLater objects would outlive the
        // drain without this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int runProbe(int argc, char** argv, const char* name, int rounds,
             std::function<QCoro::Task<int>(QString tempDir)> probe, ProbeApp kind) {
    std::unique_ptr<QCoreApplication> app;
    if (kind == ProbeApp::gui) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    const QString tempDir = folder.path();
    // Stays -1, which also exits with 1, if the loop ends before the probe stores its count.
    int failures = -1;
    // Starts once exec runs, since a quit before that would not end the loop.
    QTimer::singleShot(0, [&failures, &tempDir, &probe] {
        // Captures nothing: the parameters live in the coroutine's frame, while captures would go
        // with the lambda at its first suspension.
        [](int* result, QString dir, std::function<QCoro::Task<int>(QString)> run) -> QCoro::Task<void> {
            *result = co_await run(std::move(dir));
            QCoreApplication::quit();
        }(&failures, tempDir, probe);
    });
    app->exec();
    drainEvents();
    std::printf("%s: %d failure(s) in %d rounds\n", name, failures, rounds);
    return failures == 0 ? 0 : 1;
}

} // namespace qmprobe
