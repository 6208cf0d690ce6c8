/*
 * Builds the account area's states: sign-in, account hub, profile, linked methods, account merge,
 * sync and storage, link processing stats and splash. A table entry pairs a QML document with a
 * setup function, which makes a view model and returns it under the property name that the QML
 * root expects. Some setups put the view model over the fixture library's container, others over
 * fakes built here, when the state needs an account or sync status other than the fixture's. The
 * helpers fill in the fakes before building the services that read them. Lifetimes hang on the
 * owner passed to setup: QObjects become its children, and fakes that are not QObjects are held by
 * a Keep parented to it.
 */
#include "scenarios.h"

#include "fixture_library.h"

#include "app/app_container.h"
#include "app/routes/account_factories.h"
#include "core/network/desktop_proxy.h"
#include "l10n/l10n.h"
#include "core/services/connectivity_service.h"
#include "core/services/identity_service.h"
#include "core/utils/clock.h"
#include "domain/entities/app_oauth_provider.h"
#include "domain/entities/app_user_identity.h"
#include "domain/entities/sync_status_entity.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "fakes/backend/fake_api_backend.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/account_merge_controller.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/identity_actions.h"
#include "presentation/state/browser_sign_in_handoff.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/state/settings.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/user_identities.h"
#include "presentation/base/navigator.h"
#include "presentation/view_models/account/auth_view_model.h"
#include "presentation/view_models/account/link_processing_stats_view_model.h"
#include "presentation/view_models/account/linked_methods_view_model.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "presentation/view_models/account/splash_controller.h"
#include "presentation/view_models/account/sync_storage_view_model.h"
#include "presentation/view_models/settings/desktop_proxy_settings_view_model.h"

#include <QCoroTask>
#include <QJsonObject>

namespace qmshots {

namespace {

using namespace std::chrono_literals;

// Keeps the non-QObject fakes of one state alive as long as its owner.
class Keep final : public QObject {
public:
    // Being a child of the owner is what ties the held items to the state: deleting the owner
    // deletes this object, which drops its references.
    explicit Keep(QObject* owner) : QObject(owner) {}
    // A shared_ptr<void> made from a typed one keeps the original deleter, so unrelated types can
    // share this list and are still destroyed correctly.
    std::vector<std::shared_ptr<void>> items;
    // Stores a reference and returns the plain pointer, for services that take the fake by
    // reference or pointer. That pointer does not own anything, so it must not be used after the
    // owner is gone.
    template <typename T> T* hold(std::shared_ptr<T> item) {
        items.push_back(item);
        return item.get();
    }
};

// An account for the states that are not the fixture's signed-in one: a chosen user and sign-in methods; a
// sign-in that never ends (the busy state).
class ShotAuthRepository final : public qm::AuthRepository {
public:
    // Holds the account for both getCurrentUser and watchAuthState, so the two cannot disagree. It
    // starts with no user, and fakeAccount sets the chosen one.
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watch =
        qm::Watch<std::optional<qm::UserEntity>>::of(std::nullopt);
    // What getUserIdentities answers. linkIdentity and unlinkIdentity finish without touching it,
    // so the list shown stays the one the state chose.
    QList<qm::AppUserIdentity> identities;

    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override { co_return watch->current(); }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { return watch; }
    // Both providers end in the same long wait, so a view model that starts either sign-in stays
    // in its running state while the picture is taken.
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { return never(); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { return never(); }
    QCoro::Task<void> signOut() override { co_return; }
    QCoro::Task<void> updateDisplayName(QString) override { co_return; }
    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override {
        // The caller receives a list of its own, and changing it leaves the fake's list as it was.
        QList<qm::AppUserIdentity> copy = identities;
        co_return copy;
    }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider) override { co_return; }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity) override { co_return; }
    QCoro::Task<void> deleteAccount() override { co_return; }

private:
    // The wait is really one hour, far longer than rendering a state takes. The user after it is
    // there because the task's type demands a result.
    static QCoro::Task<qm::UserEntity> never() {
        co_await qm::sleepFor(qm::Clock::system(), std::chrono::hours(1));
        co_return qm::UserEntity(qm::UserEntity::Fields{QStringLiteral("never")});
    }
};

// A sync side that does nothing by itself: its operations complete at once and leave the status
// alone. What a state shows is therefore exactly what was set on the status watch.
class ShotSyncRepository final : public qm::SyncRepository {
public:
    // Starts as a default status. syncCard replaces the value before a SyncStatusState is built
    // over this repository.
    std::shared_ptr<qm::Watch<qm::SyncStatusEntity>> status =
        qm::Watch<qm::SyncStatusEntity>::of(qm::SyncStatusEntity());
    QCoro::Task<void> triggerDifferentialSync() override { co_return; }
    QCoro::Task<void> triggerFullSync() override { co_return; }
    QCoro::Task<bool> pushLinkToRemoteIfOnline(QString) override { co_return false; }
    std::shared_ptr<qm::Watch<qm::SyncStatusEntity>> watchSyncStatus() override { return status; }
    QCoro::Task<void> migrateGuestData(QString) override { co_return; }
    QCoro::Task<QList<qm::SyncConflictEntity>> getUnresolvedConflicts() override { co_return {}; }
    QCoro::Task<void> resolveConflict(QString, QString) override { co_return; }
};

// Goes nowhere: the states are rendered, not navigated.
class StillNavigator final : public qm::Navigator {
public:
    // Reports that there is no page to go back to, in line with pop doing nothing.
    bool canPop() const override { return false; }
    void pop() override {}
    void go(const QString&) override {}
    void push(const QString&, const QVariant&) override {}
};

qm::AppUserIdentity identityOf(const QString& id, const QString& provider, const QString& email) {
    return qm::AppUserIdentity(
        qm::AppUserIdentity::Fields{id, provider, QVariantMap{{QStringLiteral("email"), email}}});
}

// The account side over fakes: a user (none for a guest) with the given sign-in methods.
struct FakeAccount {
    // These are plain pointers and own nothing. The repository, identityService and
    // identityActions live in a Keep, the others are children of the owner. Copying the struct
    // copies the pointers, so two copies still describe one account.
    ShotAuthRepository* repo = nullptr;
    qm::AuthActions* auth = nullptr;
    qm::LastAuthSignInErrorNotifier* lastError = nullptr;
    qm::CurrentUser* user = nullptr;
    qm::UserIdentities* identities = nullptr;
    qm::IdentityActions* identityActions = nullptr;
    qm::IdentityService* identityService = nullptr;
};

// Builds the fakes from the bottom up: the repository gets its user and methods first, then come
// the actions, the current user and the identity services that refer to them. Passing nullopt
// gives an account with nobody signed in, and leaving out the methods gives an empty list.
FakeAccount fakeAccount(QObject* owner, std::optional<qm::UserEntity> who, QList<qm::AppUserIdentity> methods = {}) {
    auto* keep = new Keep(owner);
    FakeAccount a;
    auto repo = std::make_shared<ShotAuthRepository>();
    repo->identities = std::move(methods);
    repo->watch->set(who);
    a.repo = keep->hold(repo);
    a.lastError = new qm::LastAuthSignInErrorNotifier(owner);
    a.auth = new qm::AuthActions(*a.repo, a.lastError, {}, owner);
    a.user = new qm::CurrentUser(owner);
    // A missing user and a guest are treated alike: CurrentUser gets no id in either case. The id
    // is set before UserIdentities is built over this user.
    if (who && !who->isGuest())
        a.user->setId(who->id());
    a.identityService = keep->hold(std::make_shared<qm::IdentityService>(repo));
    a.identities = new qm::UserIdentities(*a.identityService, *a.user, owner);
    a.identityActions = keep->hold(std::make_shared<qm::IdentityActions>(*a.identityService, *a.identities));
    return a;
}

// Describes the sign-in over an account, with a navigator that stays put. With withError it also
// changes the account itself: the failure is written to the shared lastError, so whatever else
// reads that notifier sees it too.
qm::AccountSignIn signInOver(const FakeAccount& a, bool withError = false) {
    qm::AccountSignIn signIn;
    signIn.auth = a.auth;
    signIn.lastError = a.lastError;
    // Copied out so the lambda below captures the pointer and not the reference to the caller's
    // FakeAccount, which is a local that ends when the setup returns, while the view model lives
    // on.
    qm::CurrentUser* user = a.user;
    signIn.isAuthenticated = [user] { return user->isAuthenticated(); };
    signIn.clock = &qm::Clock::system();
    signIn.navigator = std::make_shared<StillNavigator>();
    signIn.websiteUrl = QStringLiteral("https://quillmere.example");
    if (withError)
        // As the sign-in words a failure: in the interface language.
        a.lastError->setWorded([] { return qm::L10n::instance().text(QStringLiteral("authErrorGoogleUnavailable")); });
    // The facts are gathered when the function is called, so lastSignInError is the notifier's
    // state at that moment. The rest is fixed, including a guest user whatever account was passed
    // in.
    signIn.diagnostics = [lastError = a.lastError] {
        qm::SignInDiagnostics facts;
        facts.appEnv = QStringLiteral("develop");
        facts.environmentLabel = QStringLiteral("DEV");
        facts.appName = QStringLiteral("Quillmere");
        facts.apiBaseUrl = QStringLiteral("http://127.0.0.1:8080");
        facts.supabaseUrl = QStringLiteral("http://127.0.0.1:54321");
        facts.user = qm::UserEntity(qm::UserEntity::Fields{qm::kGuestUserId});
        facts.lastSignInError = lastError->state();
        return facts;
    };
    return signIn;
}

qm::ScreenServices& screen(FixtureLibrary& lib) {
    return lib.container().screenServices();
}

// Last step of most setups: gives the view model to the owner and names it for QML. The key has to
// match the property called viewModel on the root item.
QVariantMap viewModel(QObject* vm, QObject* owner) {
    vm->setParent(owner);
    return {{QStringLiteral("viewModel"), QVariant::fromValue(vm)}};
}

// The sign-in screen with nobody signed in. The failure message is set unless noBrowser is asked
// for, so the plain and busy states both start with one. The no-browser state passes busy as well,
// because its address belongs to a sign-in that is already running.
QVariantMap authState(FixtureLibrary& lib, QObject* owner, bool busy, bool noBrowser = false) {
    const FakeAccount a = fakeAccount(owner, std::nullopt);
    qm::AccountSignIn signIn = signInOver(a, !noBrowser);
    // Has to be in place before the view model is constructed, since signIn is handed over there.
    if (noBrowser)
        signIn.browserHandoff = new qm::BrowserSignInHandoff(owner);
    auto* vm = new qm::AuthViewModel(screen(lib).prompter(), screen(lib).platform(), signIn, true);
    if (busy)
        vm->signInWithGoogle();
    // signIn was passed to the view model without a move, so its pointer still reaches the same
    // handoff object. The address is handed over after signInWithGoogle has started the wait.
    if (noBrowser) {
        // The running sign-in waits on an address that no browser could be opened for.
        signIn.browserHandoff->takeOver(QUrl(QStringLiteral(
            "http://127.0.0.1:54321/auth/v1/authorize?provider=google&redirect_to=app.quillmere.dev%3A%2F%2F"
            "login-callback%3Fflow_state%3D3f9c2a&code_challenge=Zk3a9LmQp0xR7yTb2WcVn5uH8sEj4dGf1oKiAq6rB0M"
            "&code_challenge_method=s256&prompt=select_account")));
    }
    return viewModel(vm, owner);
}

// Passes no owner to the view model, so the caller has to place the result: linkedMethods parents
// it through viewModel, guestHub hands it to the ProfileViewModel.
qm::LinkedMethodsViewModel* loginsOver(FixtureLibrary& lib, const FakeAccount& a) {
    qm::LinkedMethodsViewModel::Services services;
    services.signIn = signInOver(a);
    services.identityActions = a.identityActions;
    services.identities = a.identities;
    services.currentUser = a.user;
    return new qm::LinkedMethodsViewModel(screen(lib).prompter(), screen(lib).platform(), std::move(services));
}

// The account hub with nobody signed in. The profile services and the login methods are built over
// one FakeAccount, so both parts of the page show the same account.
QVariantMap guestHub(FixtureLibrary& lib, QObject* owner, bool waiting = false) {
    const FakeAccount a = fakeAccount(owner, std::nullopt);
    qm::ProfileServices services;
    // An aliasing shared_ptr made from an empty one: it points at the repository but owns nothing,
    // and copies of it do not prolong its life. The owning reference is the one in the Keep.
    services.account = std::shared_ptr<qm::AuthRepository>(std::shared_ptr<void>(), a.repo);
    services.auth = a.auth;
    services.navigator = std::make_shared<StillNavigator>();
    services.diagnosticsAvailable = true;
    // Just the diagnostics function is taken from this temporary. It carries its own copy of the
    // lastError pointer, so it stays usable once the temporary is gone.
    services.diagnostics = signInOver(a).diagnostics;
    qm::LinkedMethodsViewModel* logins = loginsOver(lib, a);
    // A Google sign-in that waits for the browser: its ring and Cancel.
    if (waiting)
        logins->signIn(QStringLiteral("google"));
    auto* vm = new qm::ProfileViewModel(screen(lib).prompter(), screen(lib).platform(), std::move(services),
                                        QStringLiteral("Account"), logins, nullptr, nullptr);
    // Uses the shared DesktopProxy instance and not a fake, so this section depends on the proxy
    // state of the running tool.
    vm->setProxySettings(
        new qm::DesktopProxySettingsViewModel(screen(lib).prompter(), screen(lib).platform(), qm::DesktopProxy::instance()));
    return viewModel(vm, owner);
}

// The login methods of a signed-in user. Since a user is given here, fakeAccount sets the id
// "user-shot" on CurrentUser.
QVariantMap linkedMethods(FixtureLibrary& lib, QObject* owner, QList<qm::AppUserIdentity> methods) {
    const FakeAccount a = fakeAccount(
        owner, qm::UserEntity(qm::UserEntity::Fields{QStringLiteral("user-shot"), QStringLiteral("ada@example.com")}),
        std::move(methods));
    return viewModel(loginsOver(lib, a), owner);
}

// The sync and storage block over a status the state chooses.
QVariantMap syncCard(FixtureLibrary& lib, QObject* owner, qm::SyncStatusEntity::Fields status, bool online,
                     QJsonObject usage) {
    // Wires fake status, connectivity, user and storage figures into one view model. The status is
    // set on the repository before SyncStatusState is built over it.
    auto* keep = new Keep(owner);
    auto repo = std::make_shared<ShotSyncRepository>();
    repo->status->set(qm::SyncStatusEntity(std::move(status)));
    ShotSyncRepository* sync = keep->hold(repo);
    // The same id as the one given to CurrentUser below. Keep the two equal, so that the status
    // and the storage figures concern one user.
    auto* state = new qm::SyncStatusState(*sync, [] { return std::optional<QString>(QStringLiteral("user-shot")); },
                                          owner);
    auto* connectivityService = new qm::ConnectivityService([]() -> QCoro::Task<bool> { co_return true; }, {}, owner);
    // For an offline state nothing is reported, which leaves the service as it was constructed.
    // The probe given to it above answers true either way.
    if (online)
        connectivityService->reportTransport(true);
    auto* connectivity = new qm::ConnectivityState(connectivityService, owner);
    auto* user = new qm::CurrentUser(owner);
    user->setId(QStringLiteral("user-shot"));
    qm::SyncStorageViewModel::Services services;
    services.syncStatus = state;
    services.connectivity = connectivity;
    services.currentUser = user;
    // The lambda holds its own copy of usage, because it can be called after syncCard has
    // returned. An empty object stands for an account with no figures to show.
    services.storageUsage = [usage]() -> QCoro::Task<QJsonObject> { co_return usage; };
    services.fileCount = [](QString) -> QCoro::Task<int> { co_return 12; };
    services.triggerFullSync = [] {};
    auto* vm = new qm::SyncStorageViewModel(screen(lib).prompter(), screen(lib).platform(), std::move(services));
    return viewModel(vm, owner);
}

// The container's merge flow brought to a state through the fixture's fake server.
QVariantMap mergeState(FixtureLibrary& lib, QObject* owner, qm::AccountMergeViewModel::Page page,
                       QList<QJsonObject> answers) {
    // This controller belongs to the library's container and not to the state, so a merge left by
    // an earlier state would still be there. Cancelling, and waiting for that to finish, gives
    // each merge state the same starting point.
    qm::AccountMergeController& merge = lib.container().accountMerge();
    QCoro::waitFor(merge.cancel());
    // With no answers the merge is not started at all, which is how the info page is shown.
    if (!answers.isEmpty()) {
        // The answers must be scripted before executeTicket runs, or the fake server would not
        // have them ready for its requests.
        lib.server().scriptTicketExecution(answers);
        QCoro::waitFor(merge.initiate(qm::AppOAuthProvider::apple));
        (void)merge.executeTicket();
        // executeTicket is started but not awaited, since a ticket answered with "running" has no
        // end to wait for. These 300 ms keep the event loop turning so that the scripted answer
        // can reach the controller. A shorter wait could render the page before it arrives.
        QCoro::waitFor([]() -> QCoro::Task<void> { co_await qm::sleepFor(qm::Clock::system(), 300ms); }());
    }
    // The provider name matches the one used to initiate the merge above, so change both together.
    return viewModel(qm::AccountViewModels::makeMerge(lib.container(), page, QStringLiteral("apple")), owner);
}

// The card of sign-in methods across the page's width.
const QByteArray kLinkedMethodsCard = page(R"qml(
required property LinkedMethodsViewModel viewModel
LinkedMethodsCard { anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.pageMargin } viewModel: root.viewModel })qml");

// This is a bare body that the table wraps in page(), unlike kLinkedMethodsCard, which is wrapped
// already. The column is capped and centred: with 1000 available, a margin of 20 and a readable
// width of 700, it is min(960, 700) = 700 wide at x = 150. Naming L10n.catalog in the heading's
// binding makes the text update when the catalog changes, although its value is discarded.
const QByteArray kSyncBlock = R"qml(required property SyncStorageViewModel viewModel
ScrollView {
    id: scroll
    anchors.fill: parent
    contentWidth: availableWidth
    readonly property SyncStorageViewModel viewModel: root.viewModel
    ColumnLayout {
        width: Math.min(scroll.availableWidth - 2 * Theme.pageMargin, Theme.readableWidth)
        x: (scroll.availableWidth - width) / 2
        spacing: 12
        Item { Layout.preferredHeight: 8 }
        StorageUsageBar { Layout.fillWidth: true; viewModel: scroll.viewModel }
        ProfileSectionHeading { text: (L10n.catalog, scroll.viewModel.sectionTitle(width)) }
        SyncStatusCard { Layout.fillWidth: true; viewModel: scroll.viewModel }
    }
})qml";

} // namespace

// Building the table creates no view models; that work waits in the setup functions. Whole screens
// are given as complete QML documents with their own import, while single cards and blocks go
// through page(), where the root item is reached as root.
QList<Scenario> accountScenarios() {
    // Read once for the table and copied into the sync setups. The ages shown are therefore
    // counted from here and grow by the time that passes before a state is rendered.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {
        {QStringLiteral("account_sign_in"), R"qml(import Quillmere
AuthScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) { return authState(lib, owner, false); }},
        {QStringLiteral("account_sign_in_busy"), R"qml(import Quillmere
AuthScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) { return authState(lib, owner, true); }},
        {QStringLiteral("account_sign_in_no_browser"), R"qml(import Quillmere
AuthScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) { return authState(lib, owner, true, true); }},
        {QStringLiteral("account_sign_in_diagnostics"), R"qml(import QtQuick
import Quillmere
AuthScreen {
    id: screen
    Component.onCompleted: Qt.callLater(screen.openDiagnostics)
})qml",
         [](FixtureLibrary& lib, QObject* owner) { return authState(lib, owner, false); }},
        {QStringLiteral("account_hub_signed_in"), R"qml(import Quillmere
AccountHubScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) {
             // The hub and the profile page share one factory and differ in the title: "Account"
             // here, an empty string for the profile states.
             return viewModel(qm::AccountViewModels::makeProfile(lib.container(), QStringLiteral("Account")), owner);
         }},
        {QStringLiteral("account_hub_guest"), R"qml(import Quillmere
AccountHubScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) { return guestHub(lib, owner); }},
        {QStringLiteral("account_hub_guest_waiting"), R"qml(import Quillmere
AccountHubScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) { return guestHub(lib, owner, true); }},
        {QStringLiteral("account_profile"), R"qml(import Quillmere
ProfileScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) {
             return viewModel(qm::AccountViewModels::makeProfile(lib.container(), QString()), owner);
         }},
        {QStringLiteral("account_delete_dialog"), R"qml(import QtQuick
import Quillmere
ProfileScreen {
    id: screen
    Component.onCompleted: Qt.callLater(screen.openDeleteDialog)
})qml",
         [](FixtureLibrary& lib, QObject* owner) {
             // Same view model as the plain profile state; the QML opens the dialog. Qt.callLater
             // delays that call until control is back in the event loop, after the screen has
             // completed. The diagnostics state of the sign-in screen opens its panel the same
             // way.
             return viewModel(qm::AccountViewModels::makeProfile(lib.container(), QString()), owner);
         }},
        {QStringLiteral("account_linked_one"), kLinkedMethodsCard,
         [](FixtureLibrary& lib, QObject* owner) {
             // Identity ids such as "i1" can be reused between states, because linkedMethods
             // builds a new fake account for each call.
             return linkedMethods(lib, owner, {identityOf(QStringLiteral("i1"), QStringLiteral("google"),
                                                          QStringLiteral("ada.lovelace@gmail.example"))});
         }},
        {QStringLiteral("account_linked_two"), kLinkedMethodsCard,
         [](FixtureLibrary& lib, QObject* owner) {
             return linkedMethods(lib, owner,
                                  {identityOf(QStringLiteral("i1"), QStringLiteral("google"),
                                              QStringLiteral("ada.lovelace@gmail.example")),
                                   identityOf(QStringLiteral("i2"), QStringLiteral("apple"),
                                              QStringLiteral("x7k2p9@privaterelay.appleid.example"))});
         }},
        // The last Google login beside an e-mail login: listed, with no action that would be refused.
        {QStringLiteral("account_linked_kept"), kLinkedMethodsCard,
         [](FixtureLibrary& lib, QObject* owner) {
             return linkedMethods(lib, owner,
                                  {identityOf(QStringLiteral("i1"), QStringLiteral("google"),
                                              QStringLiteral("ada.lovelace@gmail.example")),
                                   identityOf(QStringLiteral("i2"), QStringLiteral("email"),
                                              QStringLiteral("ada@example.com"))});
         }},
        {QStringLiteral("account_merge_info"), R"qml(import Quillmere
AccountLinkInfoScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) {
             return mergeState(lib, owner, qm::AccountMergeViewModel::Page::info, {});
         }},
        {QStringLiteral("account_merge_confirm"), R"qml(import Quillmere
AccountLinkConfirmScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) {
             // The merge runs and fails before the page is made, so the confirm page opens with
             // the server's sentence already known. The failed progress state uses the same status
             // with a different page.
             return mergeState(lib, owner, qm::AccountMergeViewModel::Page::confirm,
                               {QJsonObject{{"status", "failed"},
                                            {"error_message", "The other account has a team you cannot join."}}});
         }},
        {QStringLiteral("account_merge_progress"), R"qml(import Quillmere
AccountLinkProgressScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) {
             // The answer leaves the ticket at 3 of 8, or 37.5 percent, with no final status after
             // it.
             return mergeState(lib, owner, qm::AccountMergeViewModel::Page::progress,
                               {QJsonObject{{"status", "running"}, {"phase", "Moving links into your library"},
                                            {"done", 3}, {"total", 8}}});
         }},
        {QStringLiteral("account_merge_failed"), R"qml(import Quillmere
AccountLinkProgressScreen {})qml",
         [](FixtureLibrary& lib, QObject* owner) {
             return mergeState(lib, owner, qm::AccountMergeViewModel::Page::progress,
                               {QJsonObject{{"status", "failed"},
                                            {"error_message", "The merge failed on the server. Please try again or "
                                                              "contact support if this persists."}}});
         }},
        {QStringLiteral("account_sync_never"), page(kSyncBlock),
         [](FixtureLibrary& lib, QObject* owner) {
             // A default status has no sync time, and this state is also offline and has no
             // storage figures.
             return syncCard(lib, owner, {}, false, {});
         }},
        {QStringLiteral("account_sync_synced"), page(kSyncBlock),
         [now](FixtureLibrary& lib, QObject* owner) {
             // The last sync is 180 seconds, or 3 minutes, old and the last full one 3 hours.
             // Storage is 83886080 of 104857600 bytes, 80 of 100 MiB, so the bar stands at 80
             // percent. Designated initializers must follow the order in which Fields declares its
             // members.
             return syncCard(lib, owner,
                             {.lastSyncAt = now.addSecs(-180), .lastFullSyncAt = now.addSecs(-3 * 3600),
                              .lastSyncKind = qm::SyncStatusEntity::kKindDifferential},
                             true, QJsonObject{{"storage_used_bytes", 83886080}, {"storage_limit_bytes", 104857600}});
         }},
        {QStringLiteral("account_sync_running"), page(kSyncBlock),
         [now](FixtureLibrary& lib, QObject* owner) {
             // A sync under way at 0.33, with the previous one 10 minutes back. Storage is about
             // 5.2 of 100 MiB, which shows the bar nearly empty.
             return syncCard(lib, owner,
                             {.isSyncing = true, .lastSyncAt = now.addSecs(-600),
                              .lastSyncKind = qm::SyncStatusEntity::kKindFull,
                              .currentPhase = QStringLiteral("diff-links"), .progress = 0.33},
                             true, QJsonObject{{"storage_used_bytes", 5452595}, {"storage_limit_bytes", 104857600}});
         }},
        {QStringLiteral("account_sync_failed"), page(kSyncBlock),
         [now](FixtureLibrary& lib, QObject* owner) {
             // The failure is expressed by the message and the two failed phases, beside a last
             // sync 2 hours old. Storage is 95 of 100 MiB, close to the limit.
             return syncCard(lib, owner,
                             {.lastSyncAt = now.addSecs(-7200), .lastSyncKind = qm::SyncStatusEntity::kKindFull,
                              .errorMessage = QStringLiteral("NetworkException: The server could not be reached."),
                              .syncFailedPhases = QStringList{QStringLiteral("links"), QStringLiteral("tags")}},
                             true, QJsonObject{{"storage_used_bytes", 99614720}, {"storage_limit_bytes", 104857600}});
         }},
        {QStringLiteral("account_stats"), page(R"qml(
required property LinkProcessingStatsViewModel viewModel
LinkProcessingStatsSection {
    x: (parent.width - width) / 2
    y: Theme.pageMargin
    width: Math.min(parent.width - 2 * Theme.pageMargin, Theme.readableWidth)
    viewModel: root.viewModel
})qml"),
         [](FixtureLibrary& lib, QObject* owner) {
             qm::AppContainer& c = lib.container();
             auto* vm = new qm::LinkProcessingStatsViewModel(screen(lib).prompter(), screen(lib).platform(),
                                                             c.makeSettingsFacts(), &c.processingQueue());
             // Waits until the facts are built, so the section is rendered with its figures and
             // not while they are still loading.
             QCoro::waitFor(vm->facts().build());
             return viewModel(vm, owner);
         }},
        {QStringLiteral("account_splash"), page(R"qml(
required property SplashController controller
AnimatedSplashOverlay { anchors.fill: parent; autoStart: false; controller: root.controller })qml"),
         [](FixtureLibrary&, QObject* owner) {
             // The root property is called controller here, so the viewModel helper does not fit
             // and the map is written out. The owner is passed to the constructor instead.
             auto* splash = new qm::SplashController(owner);
             splash->setVersion(QStringLiteral("2.3.1"), QStringLiteral("1"));
             // The overlay has autoStart off, so this value picks the moment of the animation that
             // is drawn, and repeated runs show the same one.
             splash->setT(0.7);
             return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(splash)}};
         }},
    };
}

} // namespace qmshots
