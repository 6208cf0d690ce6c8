#include "core/network/backend_transport_reporter.h"

namespace qm {

namespace {
struct Slot {
    std::uint64_t id = 0;
    std::uint64_t nextId = 0;
    BackendTransportReporter::Report report;
};
Slot& slot() {
    static Slot instance;
    return instance;
}
} // namespace

std::uint64_t BackendTransportReporter::install(Report report) {
    Slot& s = slot();
    s.report = std::move(report);
    s.id = ++s.nextId;
    return s.id;
}

void BackendTransportReporter::uninstall(std::uint64_t id) {
    Slot& s = slot();
    if (id == 0 || s.id != id)
        return;
    s.report = nullptr;
    s.id = 0;
}

bool BackendTransportReporter::isInstalled() {
    return bool(slot().report);
}

void BackendTransportReporter::report(bool up) noexcept {
    // A copy, so a report that uninstalls itself does not destroy the function it runs in.
    const Report report = slot().report;
    if (!report)
        return;
    try {
        report(up);
    } catch (...) {
        // A reachability report never fails the request that made it.
    }
}

} // namespace qm
