#include "app/routes/screen_routes.h"
#include "app/routes/link_detail_routes.h"

#include "app/app_container.h"
#include "app/route_table.h"
#include "app/routes/ai_consent_gate.h"
#include "app/router_navigator.h"
#include "core/network/mobile_api_client.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/speech_file_cache.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "presentation/view_models/link_detail/speech_output.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace qm {

// The parts of the detail page that come from the container; shared with the screenshot scenarios.
LinkDetailDependencies linkDetailDependencies(AppContainer& container, const QString& linkId) {
    LinkDetailDependencies deps;
    deps.state = container.linkState(linkId);
    deps.user = &container.currentUser();
    deps.preferences = &container.preferences();
    deps.openLink = &container.openLinkOriginalUrl();
    ScreenServices& services = container.screenServices();
    deps.sharer = &services.linkShare();
    AiConsentNotifier* consent = &container.aiConsent();
    deps.aiConsent = consent;
    deps.appMode = &container.appModeState();
    // The one consent question of the application: it joins a dialog already open, shows the variant for
    // private items after the account's setting, and explains a refusal given before (re-processing is
    // started by hand).
    AppContainer* app = &container;
    deps.ensureAiConsent = [app] { return ensureAiConsent(*app, AiConsentRefusal::explain); };
    // The account-side state exists only with a backend; without one the page leaves those parts out.
    if (container.hasBackend()) {
        // The user settings come from the hosted backend.
        if (container.hostedClient())
            deps.userSettings = &container.userSettings();
        try {
            deps.categories = &container.tagCategoryState();
        } catch (...) {
        }
    }
    deps.display = &container.displayPreferences();
    deps.navigator = std::make_shared<RouterNavigator>(container.router());
    // The container's folder: the one the library's own file service stores media under.
    deps.documentsDir = container.documentsDir();
    ArticleReaderServices& reader = deps.reader;
    reader.preferences = &container.preferences();
    CurrentUser* user = &container.currentUser();
    reader.isGuest = [user] { return user->isGuest(); };
    reader.makeEngine = &makeSystemSpeechEngine;
    reader.makePlayer = &makeSystemAudioPlayer;
    reader.cache = &SpeechFileCache::shared();
    if (container.hasBackend()) {
        std::shared_ptr<MobileApiClient> api = container.mobileApiClient();
        reader.requestSpeech = [api](QString id, QString locale, QString source, CancelToken token) {
            return api->postLinkSpeech(std::move(id), std::move(locale), std::move(source), std::move(token));
        };
    } else {
        reader.requestSpeech = [](QString, QString, QString, CancelToken) -> QCoro::Task<QJsonObject> {
            throw std::runtime_error("No backend for cloud speech");
            co_return QJsonObject();
        };
    }
    reader.appLocaleTag = [] { return QLocale(L10n::instance().localeName()).bcp47Name(); };
    return deps;
}

void addLinkDetailRoutes(RouteTable& table, AppContainer* container) {
    RouteDefinition route{u"/link/:id"_s, u"link-detail"_s,
                          QUrl(u"qrc:/qt/qml/Quillmere/presentation/screens/link_detail/LinkDetailScreen.qml"_s),
                          {}, {}};
    if (container) {
        route.viewModel = [container](const RouteMatch& match) -> QObject* {
            const QString id = match.params.value(u"id"_s);
            return new LinkDetailViewModel(container->screenServices(), linkDetailDependencies(*container, id));
        };
    }
    table.add(std::move(route));
}

} // namespace qm
