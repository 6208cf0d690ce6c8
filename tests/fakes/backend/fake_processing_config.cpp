/*
 * Builds processing client configurations for tests by parsing a generated environment text.
 */
#include "fakes/backend/fake_processing_config.h"

#include "fakes/backend/fake_api_backend.h"

#include "core/config/app_environment.h"

namespace qmtest {

qm::ProcessingApiConfig processingConfigFromEnvironment(const QString& apiBaseUrl, const QString& key) {
    qm::AppEnvironment environment;
    // Passing both values to one arg() call substitutes them together, so a "%2" inside the URL is
    // not replaced by the key.
    environment.load(QStringLiteral("API_BASE_URL=%1\nQM_API_KEY=%2\n").arg(apiBaseUrl, key));
    return qm::ProcessingApiConfig::fromEnvironment(environment);
}

qm::ProcessingApiConfig keyedProcessingConfig(FakeApiBackend& server, const QString& key) {
    server.setProcessApiKey(key);
    return processingConfigFromEnvironment(server.baseUrl().toString(), key);
}

} // namespace qmtest
