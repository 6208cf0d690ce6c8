#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace qm {

// What the consent prompts act on: asking for the consent (the dialog, or the answer already given) and
// handing the answer to the share intake.
struct AiConsentPromptsDependencies {
    std::function<QCoro::Task<bool>()> ensureConsent;
    std::function<void(bool accepted)> answerShareIntake;
};

// The root view's side of the AI consent: when the share intake needs an answer (a save or a Re-process
// while the user has not answered yet) it is asked in the consent dialog, which stores it, and the intake
// goes on with it. A dialog already open for another caller is joined, never doubled. QML reads the
// running application's instance as the singleton AiConsent; without its dependencies it does nothing.
class AiConsentPrompts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AiConsent)
    QML_SINGLETON
public:
    // Without `deps` the prompts are the inert form.
    explicit AiConsentPrompts(AiConsentPromptsDependencies deps, QObject* parent = nullptr);

    static AiConsentPrompts* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Answers the share intake's pending consent request.
    Q_INVOKABLE void answerShareIntake();

private:
    QCoro::Task<void> runShareIntakeAnswer();

    AiConsentPromptsDependencies m_deps;
};

} // namespace qm
