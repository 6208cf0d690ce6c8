#pragma once

#include "presentation/view_models/library/ai_consent_prompts.h"

namespace qm {

class AppContainer;

// The consent prompts over the application's container: its consent dialog and its share intake, both
// reached when the share intake asks (the intake exists only once the application runs).
AiConsentPromptsDependencies aiConsentPromptsDependencies(AppContainer& container);

} // namespace qm
