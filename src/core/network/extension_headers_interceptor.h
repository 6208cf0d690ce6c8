#pragma once

#include "core/network/http_interceptor.h"

namespace qm {

// The place of the extension's request headers in the processing client's chain. This client speaks for
// the application, not for a browser extension, so it adds none: the inherited step passes every request
// on unchanged.
class ExtensionHeadersInterceptor final : public HttpInterceptor {
public:
    unsigned phases() const override { return requestPhase; }
};

} // namespace qm
