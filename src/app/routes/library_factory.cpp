#include "app/routes/library_factory.h"

#include "app/app_container.h"
#include "app/routes/ai_consent_gate.h"
#include "presentation/providers/share_intake_reactions.h"

namespace qm {

AiConsentPromptsDependencies aiConsentPromptsDependencies(AppContainer& container) {
    // The container outlives every window, and so the intake it owns.
    AppContainer* c = &container;
    AiConsentPromptsDependencies deps;
    deps.ensureConsent = [c] { return ensureAiConsent(*c); };
    deps.answerShareIntake = [c](bool accepted) { c->shareIntake().answerAiConsent(accepted); };
    return deps;
}

} // namespace qm
