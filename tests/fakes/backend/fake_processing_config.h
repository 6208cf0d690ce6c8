#pragma once

#include "core/network/processing_api_client.h"

#include <QString>

namespace qmtest {

class FakeApiBackend;

// The processing client's configuration read the way the application reads it: API_BASE_URL and QM_API_KEY
// of a loaded environment (an empty key leaves QM_API_KEY empty, so no key is sent).
qm::ProcessingApiConfig processingConfigFromEnvironment(const QString& apiBaseUrl, const QString& key);

// Gives the fake this processing key and returns the client's configuration carrying the same one, so both
// sides agree the way a configured installation and its server do.
qm::ProcessingApiConfig keyedProcessingConfig(FakeApiBackend& server,
                                              const QString& key = QStringLiteral("test-process-key"));

} // namespace qmtest
