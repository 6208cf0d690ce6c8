#pragma once

#include "presentation/base/prompter.h"

#include <QCoroTask>

namespace qm {

class AiConsentNotifier;

// What ensureAiConsent does when the user already declined: a processing that the user started by hand
// ("Process with AI", re-processing) explains in a snack bar that consent can be given in Settings; saves
// and automatic offers stay quiet.
enum class AiConsentRefusal { quiet, explain };

// The consent dialog's question: title, text (saying whether private items are sent, after the setting
// that sends them), "Don't allow" and "Accept". It cannot be dismissed by a click outside it.
ConfirmRequest aiConsentRequest(bool privateItemsSent);

// Asks in the consent dialog and stores the answer: accepted grants, any other way of closing it denies.
// True when the user accepted. While the dialog is open, every other caller (this one or ensureAiConsent)
// waits for its answer instead of opening another.
QCoro::Task<bool> showAiConsentDialog(Prompter& prompter, AiConsentNotifier& consent, bool privateItemsSent);

// Whether a processing may run: granted answers true and denied false at once (never asking again; with
// `refusal` explain, after the snack bar); not asked yet shows the dialog, or joins the one already open.
QCoro::Task<bool> ensureAiConsent(Prompter& prompter, AiConsentNotifier& consent, bool privateItemsSent,
                                  AiConsentRefusal refusal = AiConsentRefusal::quiet);

} // namespace qm
