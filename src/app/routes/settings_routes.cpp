/*
 * Adds the settings page and the links export/import page to the route table and builds the view
 * models behind them. A new settings view model is assembled for every match from what the
 * container can give at that moment, and a service it cannot give becomes a null pointer instead
 * of stopping the page. The view models' callbacks go back to the container through a raw pointer,
 * so it must outlive both the table and the pages.
 */
#include "app/routes/screen_routes.h"

#include "app/app_container.h"
#include "app/route_table.h"
#include "app/routes/optional_state.h"
#include "core/config/app_environment.h"
#include "core/utils/app_logger.h"
#include "presentation/base/screen_services.h"
#include "app/routes/ai_consent_gate.h"
#include "presentation/helpers/system_share.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/settings.h"
#include "presentation/state/settings_auto_gates.h"
#include "presentation/state/sync_actions.h"
#include "presentation/view_models/settings/device_speech_engine.h"
#include "presentation/view_models/settings/links_export_import_view_model.h"
#include "presentation/view_models/settings/settings_view_model.h"
#include "presentation/view_models/settings/tts_settings_view_model.h"

namespace qm {

namespace {

const QString kTag = QStringLiteral("SettingsRoutes");

QUrl page(const char* name) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/screens/settings/") + QLatin1String(name));
}

QString productWebsiteBase() {
    // The product's public web site: the environment's "APP_WEBSITE_URL" when it names one.
    QString base = AppEnvironment::instance().find(QStringLiteral("APP_WEBSITE_URL"))
                       .value_or(QStringLiteral("https://quillmere.app"))
                       .trimmed();
    // Strips every trailing slash, so that "host/app//" becomes "host/app" and a path beginning
    // with "/" can be appended without doubling it.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Without a backend the answer is fixed when the test is made: everyone is a guest. With one, the
// user object is looked up once but isGuest() is asked on each call, so a later change in that
// object is seen. The returned function holds a raw pointer to it.
std::function<bool()> guestTest(AppContainer* container) {
    if (!container->hasBackend())
        return [] { return true; };
    CurrentUser* user = &container->currentUser();
    return [user] { return user->isGuest(); };
}

SettingsViewModel* makeSettingsViewModel(AppContainer& c) {
    SettingsScreenServices services;
    // The lambdas return `auto&` because optionalState takes the address of the result; with a
    // plain `auto` they would return a temporary and not compile. An exception thrown by the
    // getter ends there and leaves the field null.
    services.display = optionalState([&]() -> auto& { return c.displayPreferences(); });
    services.shareBehaviour = optionalState([&]() -> auto& { return c.shareBehaviour(); });
    services.defaultSaveWorkspace = optionalState([&]() -> auto& { return c.defaultSaveWorkspace(); });
    services.consent = optionalState([&]() -> auto& { return c.aiConsent(); });
    if (c.hostedClient())
        services.userSettings = optionalState([&]() -> auto& { return c.userSettings(); });
    // The workspace lists, the link list and the full sync are asked for only when there is both a
    // backend and a database; otherwise these fields keep their defaults.
    if (c.hasBackend() && c.database()) {
        services.workspaces = optionalState([&]() -> auto& { return c.workspaceLists(); });
        services.linkList = optionalState([&]() -> auto& { return c.linkListState(); });
        // The callback is set only once syncActions() has given an object, so it cannot hold a
        // null pointer.
        if (SyncActions* sync = optionalState([&]() -> auto& { return c.syncActions(); }))
            services.triggerFullSync = [sync] { return sync->triggerFullSync(); };
    }
    services.appMode = optionalState([&]() -> auto& { return c.appModeState(); });
    // Taken directly, not through optionalState: an exception here leaves the function and no view
    // model is made.
    services.share = &c.screenServices().shareSheet();
    services.isGuest = guestTest(&c);
    AppContainer* container = &c;
    services.makeFacts = [container] { return container->makeSettingsFacts(); };
    services.websiteBase = productWebsiteBase();
    // The triggers obey the automation switches from the moment they can be changed.
    (void)optionalState([&]() -> auto& { return c.settingsAutoGates(); });

    auto* viewModel = new SettingsViewModel(c.screenServices(), std::move(services));
    // The backend is tested first, so signedInUserId() is not asked without one. The test runs at
    // each call and does not freeze the state the page was opened in.
    TtsSettingsViewModel::IsSignedIn signedIn = [container] {
        return container->hasBackend() && container->signedInUserId().has_value();
    };
    viewModel->setReadAloud(new TtsSettingsViewModel(c.screenServices().prompter(), c.screenServices().platform(),
                                                     c.preferences(), DeviceSpeechEngine::createDefault(),
                                                     std::move(signedIn)));
    return viewModel;
}

} // namespace

void addSettingsRoutes(RouteTable& table, AppContainer* container) {
    RouteDefinition settings{QStringLiteral("/settings"), QStringLiteral("settings"), page("SettingsScreen.qml"),
                             {}, {}};
    RouteDefinition exportImport{QStringLiteral("/account/export-import"), QStringLiteral("links-export-import"),
                                 page("LinksExportImportScreen.qml"), {}, {}};
    if (container) {
        settings.viewModel = [container](const RouteMatch&) -> QObject* {
            return makeSettingsViewModel(*container);
        };
        // The guest test is made anew for each opened page, while the consent dialog is shown only
        // when the view model calls the last argument.
        exportImport.viewModel = [container](const RouteMatch&) -> QObject* {
            ScreenServices& screen = container->screenServices();
            return new LinksExportImportViewModel(screen.prompter(), screen.platform(),
                                                  container->linksExportImport(), guestTest(container), nullptr,
                                                  [container] { return showAiConsentDialog(*container); });
        };
    }
    // The definitions are moved into the table, so their view model makers must be set before this
    // point.
    table.add(std::move(settings));
    table.add(std::move(exportImport));
}

} // namespace qm
