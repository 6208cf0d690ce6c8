#include "presentation/view_models/library/ai_consent_prompts.h"

#include "app/app_container.h"
#include "presentation/base/qml_singleton_source.h"
#include "core/utils/app_logger.h"
#include "presentation/helpers/ai_consent_dialog.h"
#include "presentation/providers/share_intake_reactions.h"

#include <QQmlEngine>

namespace qm {

AiConsentPrompts::AiConsentPrompts(AppContainer* container, QObject* parent)
    : QObject(parent), m_container(container) {}

AiConsentPrompts* AiConsentPrompts::create(QQmlEngine*, QJSEngine*) {
    // Owned by the QML engine; made over the running application's services, else inert.
    AiConsentPrompts* prompts = QmlSingletonSource<AiConsentPrompts>::make();
    return prompts ? prompts : new AiConsentPrompts(nullptr);
}

void AiConsentPrompts::answerShareIntake() {
    runShareIntakeAnswer();
}

QCoro::Task<void> AiConsentPrompts::runShareIntakeAnswer() {
    AppContainer* container = m_container;
    if (!container)
        co_return;
    bool accepted = false;
    try {
        accepted = co_await ensureAiConsent(*container);
    } catch (...) {
        AppLogger::error(QStringLiteral("AI consent for a share failed"), QStringLiteral("AiConsent"),
                         {std::current_exception(), {}, {}, {}});
    }
    // The container outlives every window, and so the intake it owns.
    try {
        container->shareIntake().answerAiConsent(accepted);
    } catch (...) {
        AppLogger::error(QStringLiteral("Answering the share intake failed"), QStringLiteral("AiConsent"),
                         {std::current_exception(), {}, {}, {}});
    }
}

} // namespace qm
