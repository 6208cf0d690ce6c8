/*
 * Registers the addresses of the sign-in page, the account hub, the profile and the three
 * account-link pages. Each route joins a path, a name and a QML file with a factory that builds
 * the page's view model from the container once a match is handed to it. The routes are added even
 * with a null container; they then carry no factory.
 */
#include "app/routes/screen_routes.h"

#include "app/app_container.h"
#include "app/route_table.h"
#include "app/routes/account_factories.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/view_models/account/auth_view_model.h"
#include "presentation/view_models/account/profile_view_model.h"

namespace qm {

namespace {

// The path is relative to the screens folder: "auth/AuthScreen.qml" becomes
// qrc:/qt/qml/Quillmere/presentation/screens/auth/AuthScreen.qml.
QUrl screen(const char* path) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/presentation/screens/") + QLatin1String(path));
}

// The merge's provider travels as the navigation's extra value: its name ("google", "apple").
QString providerOf(const RouteMatch& match) {
    // A navigation without an extra value gives an empty name here, not an error.
    return match.extra.toString();
}

} // namespace

void addAccountRoutes(RouteTable& table, AppContainer* container) {
    const auto viewModel = [container](auto make) -> std::function<QObject*(const RouteMatch&)> {
        // An empty function, rather than one that returns null, marks the route as having no view
        // model.
        if (!container)
            return {};
        // The container is held as a plain pointer, so it must outlive the table's use of this
        // function.
        return [container, make](const RouteMatch& match) -> QObject* { return make(*container, match); };
    };

    table.add({QStringLiteral("/auth"), QStringLiteral("auth"), screen("auth/AuthScreen.qml"), {},
               viewModel([](AppContainer& c, const RouteMatch&) -> QObject* { return AccountViewModels::makeAuth(c); })});
    table.add({QStringLiteral("/account"), QStringLiteral("account"), screen("account/AccountHubScreen.qml"), {},
               viewModel([](AppContainer& c, const RouteMatch&) -> QObject* {
                   // The title is looked up when the view model is made, so it is in the language
                   // current at that moment.
                   return AccountViewModels::makeProfile(c, L10n::instance().current().accountHubTitle());
               })});
    table.add({QStringLiteral("/profile"), QStringLiteral("profile"), screen("profile/ProfileScreen.qml"), {},
               viewModel([](AppContainer& c, const RouteMatch&) -> QObject* {
                   // Same view model as the hub, told apart by the empty title.
                   return AccountViewModels::makeProfile(c, QString());
               })});
    table.add({QStringLiteral("/profile/account-link"), QStringLiteral("account-link-info"),
               screen("account/AccountLinkInfoScreen.qml"), {},
               viewModel([](AppContainer& c, const RouteMatch& match) -> QObject* {
                   // All three account-link pages go through makeMerge, and the Page value picks
                   // the step. Each reads the provider from its own match, so every navigation
                   // between them has to pass it on again.
                   return AccountViewModels::makeMerge(c, AccountMergeViewModel::Page::info, providerOf(match));
               })});
    table.add({QStringLiteral("/profile/account-link/confirm"), QStringLiteral("account-link-confirm"),
               screen("account/AccountLinkConfirmScreen.qml"), {},
               viewModel([](AppContainer& c, const RouteMatch& match) -> QObject* {
                   return AccountViewModels::makeMerge(c, AccountMergeViewModel::Page::confirm, providerOf(match));
               })});
    table.add({QStringLiteral("/profile/account-link/progress"), QStringLiteral("account-link-progress"),
               screen("account/AccountLinkProgressScreen.qml"), {},
               viewModel([](AppContainer& c, const RouteMatch& match) -> QObject* {
                   return AccountViewModels::makeMerge(c, AccountMergeViewModel::Page::progress, providerOf(match));
               })});
}

} // namespace qm
