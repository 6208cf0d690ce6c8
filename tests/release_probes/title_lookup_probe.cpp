// The editor's page-title lookup as the release program runs it: an address whose host is a name, not a
// literal address, is checked (the name resolved on a worker), then the event loop runs on, deferred
// deletions included, as it does while the editor stays open. Exits non-zero when an answer is wrong; under
// valgrind any access to memory the lookup freed too early fails the run as well.

#include "probe_run.h"

#include "presentation/view_models/link_editor/public_page_title.h"

#include <cstdio>

namespace {

using qmprobe::drainEvents;

constexpr int kRounds = 8;

QCoro::Task<int> run() {
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A fresh text every round, as the editor makes one from each typed address.
        const QString host = QStringLiteral("local") + QStringLiteral("host");
        if (co_await qm::isPublicHost(host)) {
            std::fprintf(stderr, "round %d: localhost taken for a public host\n", round);
            ++failures;
        }
        drainEvents(50);
        const QString address = QStringLiteral("https://localhost/some/page/") + QString::number(round);
        if (co_await qm::fetchPublicPageTitle(address)) {
            std::fprintf(stderr, "round %d: a title came from a page on this machine\n", round);
            ++failures;
        }
        drainEvents(50);
    }
    co_return failures;
}

} // namespace

int main(int argc, char** argv) {
    return qmprobe::runProbe(argc, argv, "title lookup probe", kRounds, [](QString) { return run(); });
}
