#pragma once

#include "core/network/http_interceptor.h"

#include <memory>

namespace qm {

class DeviceIdSource;

// Puts "X-Quillmere-Device-Id" on every request. When no id can be had the request is rejected: not sent,
// unseen by the later steps, and the caller gets a request failure without a message or status.
class InstallationDeviceInterceptor final : public HttpInterceptor {
public:
    explicit InstallationDeviceInterceptor(std::shared_ptr<DeviceIdSource> source);

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    unsigned phases() const override { return requestPhase; }

    static constexpr const char* headerName = "X-Quillmere-Device-Id";

private:
    std::shared_ptr<DeviceIdSource> m_source;
};

} // namespace qm
