#pragma once

#include "core/extension/ext_api_client.h"

#include <memory>

namespace qm {

class AccessTokenSource;

// The extension API's client for the process, rooted at the application API's address (the build
// setting; its "/api/v1" or "/api/v1/ext" suffix is dropped). Logs its root ("extApiClient init — baseUrl=").
std::unique_ptr<ExtApiClient> createExtApiClient(const QString& apiBaseUrl,
                                                 std::shared_ptr<AccessTokenSource> tokens,
                                                 ExtApiClient::Options options);

} // namespace qm
