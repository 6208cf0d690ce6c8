/*
 * Carries a consent question from the root view to the share intake. The invokable method starts a
 * coroutine that awaits the consent and then passes the answer on; with empty dependencies it ends
 * before asking.
 */
#include "presentation/view_models/library/ai_consent_prompts.h"

#include "core/utils/app_logger.h"
#include "core/utils/qml_factory_singleton.h"
#include "presentation/base/qml_singleton_source.h"

#include <QQmlEngine>

namespace qm {

AiConsentPrompts::AiConsentPrompts(AiConsentPromptsDependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)) {}

QM_QML_FACTORY_SINGLETON(AiConsentPrompts);

AiConsentPrompts* AiConsentPrompts::create(QQmlEngine*, QJSEngine*) {
    // Owned by the QML engine; made over the running application's services, else inert.
    AiConsentPrompts* prompts = QmlSingletonSource<AiConsentPrompts>::make();
    return prompts ? prompts : new AiConsentPrompts(AiConsentPromptsDependencies{});
}

void AiConsentPrompts::answerShareIntake() {
    runShareIntakeAnswer();
}

QCoro::Task<void> AiConsentPrompts::runShareIntakeAnswer() {
    // Copies: the services they reach outlive every window, this singleton maybe not.
    const std::function<QCoro::Task<bool>()> ensureConsent = m_deps.ensureConsent;
    const std::function<void(bool)> answer = m_deps.answerShareIntake;
    // Both are checked before asking, so the user is not asked when the answer could not be
    // delivered.
    if (!ensureConsent || !answer)
        co_return;
    // Stays false if asking throws, so the intake still gets an answer, namely a refusal.
    bool accepted = false;
    try {
        accepted = co_await ensureConsent();
    } catch (...) {
        AppLogger::error(QStringLiteral("AI consent for a share failed"), QStringLiteral("AiConsent"),
                         {std::current_exception(), {}, {}, {}});
    }
    // Caught separately, since nobody awaits this task and could receive the exception.
    try {
        answer(accepted);
    } catch (...) {
        AppLogger::error(QStringLiteral("Answering the share intake failed"), QStringLiteral("AiConsent"),
                         {std::current_exception(), {}, {}, {}});
    }
}

} // namespace qm
