#pragma once

#include <cstdint>
#include <functional>

namespace qm {

// The process-wide slot through which the HTTP clients tell the connectivity service what real requests
// showed: true when the backend answered, false when a retry failed at the transport level. Empty: reports
// go nowhere. UI thread only.
class BackendTransportReporter {
public:
    using Report = std::function<void(bool up)>;

    // Puts `report` into the slot; the returned id empties it again through uninstall.
    static std::uint64_t install(Report report);
    // Empties the slot only when it still holds the report installed under `id`.
    static void uninstall(std::uint64_t id);
    static bool isInstalled();
    // Calls the installed report, if any. Never throws.
    static void report(bool up) noexcept;
};

} // namespace qm
