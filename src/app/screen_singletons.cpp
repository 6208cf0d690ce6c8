/*
 * Tells QML's singletons how to obtain their objects from the running application. The makers
 * capture nothing and look the container up when they run, so installing them does not need a
 * container yet; a maker that runs without one returns null. Two of them hand out objects the
 * container itself holds, the other two create a new object on each call.
 */
#include "app/screen_singletons.h"

#include "app/app_container.h"
#include "app/app_shell.h"
#include "app/routes/optional_state.h"
#include "app/routes/library_factory.h"
#include "app/routes/team_factory.h"
#include "presentation/base/qml_singleton_source.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/view_models/library/ai_consent_prompts.h"
#include "presentation/view_models/team/team_sheets.h"

namespace qm {

namespace {

AppContainer* runningContainer() {
    return AppShell::instance().container();
}

} // namespace

void installScreenSingletons() {
    QmlSingletonSource<ConnectivityState>::install([]() -> ConnectivityState* {
        AppContainer* container = runningContainer();
        if (!container)
            return nullptr;
        // A failure to make it is reported by the container's observer.
        return optionalState([container]() -> ConnectivityState& { return container->connectivityState(); });
    });
    QmlSingletonSource<ShareIntakeReactions>::install([]() -> ShareIntakeReactions* {
        AppContainer* container = runningContainer();
        if (!container)
            return nullptr;
        // A failure to make it is reported by the container's observer.
        return optionalState([container]() -> ShareIntakeReactions& { return container->shareIntake(); });
    });
    // The dependencies are gathered outside optionalState, so an exception thrown while doing so
    // is not turned into null here, unlike in the two makers above.
    QmlSingletonSource<AiConsentPrompts>::install([]() -> AiConsentPrompts* {
        AppContainer* container = runningContainer();
        return container ? new AiConsentPrompts(aiConsentPromptsDependencies(*container)) : nullptr;
    });
    QmlSingletonSource<TeamSheets>::install([]() -> TeamSheets* {
        AppContainer* container = runningContainer();
        return container ? new TeamSheets(teamSheetsDependencies(*container)) : nullptr;
    });
}

} // namespace qm
