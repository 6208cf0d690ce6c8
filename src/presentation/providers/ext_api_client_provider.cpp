/*
 * Creates the extension API client, handing it the token source and options, and logs the root the
 * client settled on rather than the address passed in, so the log shows where requests really go.
 */
#include "presentation/providers/ext_api_client_provider.h"

#include "core/network/access_token_source.h"
#include "core/utils/app_logger.h"

namespace qm {

std::unique_ptr<ExtApiClient> createExtApiClient(const QString& apiBaseUrl,
                                                 std::shared_ptr<AccessTokenSource> tokens,
                                                 ExtApiClient::Options options) {
    auto client = std::make_unique<ExtApiClient>(apiBaseUrl, std::move(tokens), std::move(options));
    AppLogger::log(QStringLiteral("extApiClient init — baseUrl=") + client->root(),
                   QStringLiteral("ExtApiClient"));
    return client;
}

} // namespace qm
