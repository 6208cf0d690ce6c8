// The AI consent over the running application's state, for callers that hold the container.
#include "app/routes/ai_consent_gate.h"

#include "app/app_container.h"
#include "presentation/base/screen_services.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/user_settings_notifier.h"

namespace qm {

bool aiConsentSendsPrivateItems(AppContainer& container) {
    try {
        if (!container.hasBackend())
            return false;
        return container.userSettings().processPrivateEnabled();
    } catch (...) {
        // Without the account's settings the default holds: private items are not sent.
        return false;
    }
}

QCoro::Task<bool> showAiConsentDialog(AppContainer& container) {
    return showAiConsentDialog(container.screenServices().prompter(), container.aiConsent(),
                               aiConsentSendsPrivateItems(container));
}

QCoro::Task<bool> ensureAiConsent(AppContainer& container, AiConsentRefusal refusal) {
    return ensureAiConsent(container.screenServices().prompter(), container.aiConsent(),
                           aiConsentSendsPrivateItems(container), refusal);
}

} // namespace qm
