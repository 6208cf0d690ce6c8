#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace qm {

class AppContainer;

// The root view's side of the AI consent: when the share intake needs an answer (a save or a Re-process
// while the user has not answered yet) it is asked in the consent dialog, which stores it, and the intake
// goes on with it. A dialog already open for another caller is joined, never doubled. QML reads the
// running application's instance as the singleton AiConsent.
class AiConsentPrompts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AiConsent)
    QML_SINGLETON
public:
    explicit AiConsentPrompts(AppContainer* container, QObject* parent = nullptr);

    static AiConsentPrompts* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Answers the share intake's pending consent request.
    Q_INVOKABLE void answerShareIntake();

private:
    QCoro::Task<void> runShareIntakeAnswer();

    AppContainer* m_container;
};

} // namespace qm
