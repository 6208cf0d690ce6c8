#include "presentation/helpers/ai_consent_dialog.h"

#include "core/utils/app_logger.h"
#include "core/utils/next_emission.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/screen_services.h"
#include "presentation/providers/ai_consent_notifier.h"

#include <QPointer>

namespace qm {

namespace {

// The consent dialog of one consent, kept as its child for the life of the process: while it is open, others
// who need the same answer wait for `answered` instead of opening a second dialog.
class ConsentQuestion final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool open = false;
Q_SIGNALS:
    void answered(bool accepted);
};

ConsentQuestion& questionOf(AiConsentNotifier& consent) {
    if (auto* question = consent.findChild<ConsentQuestion*>(QString(), Qt::FindDirectChildrenOnly))
        return *question;
    return *new ConsentQuestion(&consent);
}

void store(AiConsentNotifier& consent, bool accepted) {
    try {
        if (accepted)
            consent.grant();
        else
            consent.deny();
    } catch (...) {
        // The answer already holds for this run; only keeping it across a restart failed.
        AppLogger::error(QStringLiteral("Storing AI consent failed"), QStringLiteral("AiConsent"),
                         {std::current_exception(), {}, {}, {}});
    }
}

} // namespace

ConfirmRequest aiConsentRequest(bool privateItemsSent) {
    ConfirmRequest request = wordedConfirm([privateItemsSent](ConfirmRequest& r) {
        const AppLocalizations& texts = L10n::instance().current();
        r.title = texts.aiConsentDialogTitle();
        r.message =
            privateItemsSent ? texts.aiConsentDialogContentPrivateSent() : texts.aiConsentDialogContent();
        r.confirmLabel = texts.aiConsentDialogAccept();
        r.cancelLabel = texts.aiConsentDialogDecline();
    });
    request.destructive = false;
    request.dismissOnOutsideClick = false;
    return request;
}

QCoro::Task<bool> showAiConsentDialog(Prompter& prompter, AiConsentNotifier& consent, bool privateItemsSent) {
    QPointer<AiConsentNotifier> consentAlive(&consent);
    QPointer<ConsentQuestion> question(&questionOf(consent));
    if (question->open) {
        // One dialog for everyone who asks: a second caller waits for the answer of the open one.
        const bool answer =
            (co_await nextArgument(question.data(), &ConsentQuestion::answered)).value_or(false);
        co_return answer;
    }
    question->open = true;
    bool accepted = false;
    try {
        accepted = co_await prompter.confirm(aiConsentRequest(privateItemsSent));
    } catch (...) {
        // A dialog that could not be shown is a dialog closed without Accept.
        AppLogger::error(QStringLiteral("AI consent dialog failed"), QStringLiteral("AiConsent"),
                         {std::current_exception(), {}, {}, {}});
        accepted = false;
    }
    if (consentAlive)
        store(*consentAlive, accepted);
    if (question) {
        question->open = false;
        Q_EMIT question->answered(accepted);
    }
    co_return accepted;
}

QCoro::Task<bool> ensureAiConsent(Prompter& prompter, AiConsentNotifier& consent, bool privateItemsSent,
                                  AiConsentRefusal refusal) {
    switch (consent.status()) {
    case AiConsentStatus::granted:
        co_return true;
    case AiConsentStatus::denied:
        if (refusal == AiConsentRefusal::explain)
            prompter.showSnackBar(
                wordedNotice([] { return L10n::instance().current().aiConsentDeniedSnackbar(); }));
        co_return false;
    case AiConsentStatus::notAsked:
        break;
    }
    ConsentQuestion& question = questionOf(consent);
    if (question.open)
        co_return (co_await nextArgument(&question, &ConsentQuestion::answered)).value_or(false);
    co_return co_await showAiConsentDialog(prompter, consent, privateItemsSent);
}

} // namespace qm

#include "ai_consent_dialog.moc"
