// The editor's page-title lookup as the release program runs it: an address whose host is a name, not a
// literal address, is checked (the name resolved on a worker), then the event loop runs on, deferred
// deletions included, as it does while the editor stays open. Exits non-zero when an answer is wrong; under
// valgrind any access to memory the lookup freed too early fails the run as well.

#include "core/utils/app_logger.h"
#include "presentation/view_models/link_editor/public_page_title.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kRounds = 8;

// Lets queued work, and the deletions deferred by it, run for a while.
void drainEvents() {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 50) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QCoro::Task<int> run() {
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A fresh text every round, as the editor makes one from each typed address.
        const QString host = QStringLiteral("local") + QStringLiteral("host");
        if (co_await qm::isPublicHost(host)) {
            std::fprintf(stderr, "round %d: localhost taken for a public host\n", round);
            ++failures;
        }
        drainEvents();
        const QString address = QStringLiteral("https://localhost/some/page/") + QString::number(round);
        if (co_await qm::fetchPublicPageTitle(address)) {
            std::fprintf(stderr, "round %d: a title came from a page on this machine\n", round);
            ++failures;
        }
        drainEvents();
    }
    co_return failures;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    int failures = -1;
    QTimer::singleShot(0, [&failures] {
        [](int* result) -> QCoro::Task<void> {
            *result = co_await run();
            QCoreApplication::quit();
        }(&failures);
    });
    app.exec();
    drainEvents();
    std::printf("title lookup probe: %d failure(s) in %d rounds\n", failures, kRounds);
    return failures == 0 ? 0 : 1;
}
