#pragma once

#include "presentation/helpers/ai_consent_dialog.h"

namespace qm {

class AppContainer;

// The consent over the running application's state: its screens' prompter, its consent, and its setting for
// private items (off while there is no account's settings to read). View models take the forms of
// ai_consent_dialog.h; these are for the composition root, which holds the container.
QCoro::Task<bool> showAiConsentDialog(AppContainer& container);
QCoro::Task<bool> ensureAiConsent(AppContainer& container, AiConsentRefusal refusal = AiConsentRefusal::quiet);
bool aiConsentSendsPrivateItems(AppContainer& container);

} // namespace qm
