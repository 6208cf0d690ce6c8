/*
 * Builds the home screen's pictures by bringing a running application into a described state and
 * handing its view model to one shared piece of QML. A HomeState says what a picture needs; home()
 * stores a copy of it in a scenario, and setupHome() applies it when the scenario is set up. The
 * containers are shared between states, so setup first puts back view mode, filters, search,
 * workspace and clipboard offer. It then waits for the list before it builds the view model,
 * because the reading state picks a link from that list.
 */
#include "scenarios.h"

#include "fixture_library.h"

#include "app/app_container.h"
#include "app/routes/home_factory.h"
#include "core/errors/app_exception.h"
#include "presentation/helpers/user_error_text.h"
#include "app/theme/appearance_settings.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_flag_notifier.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/home/home_view_model.h"
#include "presentation/view_models/link_detail/article_reader_text.h"
#include "presentation/view_models/link_detail/article_reader_view_model.h"
#include "presentation/view_models/link_detail/speech_output.h"
#include "silent_speech.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QTest>

namespace qmshots {

namespace {

// The defaults describe the plain home screen, and a scenario changes just the fields it is about.
// setupHome also applies the defaults, which undoes what an earlier state left behind.
struct HomeState {
    // The library the state runs over: an empty state runs over an empty library.
    FixtureLibrary::Content content = FixtureLibrary::Content::seeded;
    qm::ViewMode viewMode = qm::ViewMode::normal;
    bool team = false;
    bool favoritesOnly = false;
    // For views that come and go too fast to catch (the first load, a failed read, an update check): the
    // screen shows them as it would, over a library with nothing read.
    QString previewState;
    // A failure the screen words as the list model does, in the language of the render.
    std::exception_ptr previewFailure;
    // Handed to the screen as it stands; no update check runs for it.
    QString previewUpdate;
    QString clipboardText;
    // A long press on the first link with text to read: the read-aloud bar shows.
    bool reading = false;
};

// The order matters: library, filters, workspace and clipboard come first, then the wait for the
// list, then the view model.
QVariantMap setupHome(FixtureLibrary& fixture, QObject* owner, const HomeState& state) {
    QString failure;
    // The state may ask for another library than the one passed in, so everything below goes
    // through `chosen`. Without a library there is nothing to draw, and qFatal ends the run.
    FixtureLibrary* chosen = fixture.other(state.content, &failure);
    if (!chosen)
        qFatal("The library of the state did not start: %s", qPrintable(failure));
    qm::AppContainer& container = chosen->container();
    container.displayPreferences().setViewMode(state.viewMode);
    qm::LinkListState& lists = container.linkListState();
    lists.filter().clearFilters();
    lists.privateOnly().setEnabled(false);
    lists.filesOnly().setEnabled(false);
    lists.clearSearch();
    // This is a toggle, so it turns favorites on only because clearFilters() ran just before.
    if (state.favoritesOnly)
        lists.filter().toggleFavorites();

    qm::ActiveWorkspace& active = container.activeWorkspace();
    // Starts as the personal workspace, so a state without `team` leaves a team opened by an
    // earlier one. With no team in the library the personal id stays.
    QString wanted = container.workspaceLists().personalId();
    if (state.team) {
        const QVariantList teams = container.workspaceLists().teamItems();
        if (!teams.isEmpty())
            wanted = teams.first().toMap().value(QStringLiteral("id")).toString();
    }
    if (!wanted.isEmpty() && active.workspaceId() != wanted)
        QCoro::waitFor(active.switchWorkspace(wanted));

    qm::ClipboardDetection& clipboard = container.clipboardDetection();
    if (!state.clipboardText.isEmpty()) {
        // The text must be on the clipboard before the check that looks for it.
        QGuiApplication::clipboard()->setText(state.clipboardText);
        QCoro::waitFor(clipboard.checkOnResume());
    } else if (clipboard.offered()) {
        // Withdraws an offer left by an earlier state, which would otherwise show on this picture
        // too.
        clipboard.dismiss();
    }
    qm::LinkListModel& list = lists.list();
    // Runs the event loop for up to five seconds while the reads finish. A timeout costs a
    // warning, not the run.
    if (!QTest::qWaitFor([&] { return list.isIdle() && !list.isLoading(); }, 5000))
        qWarning("The home list is still loading; the state shows it as it stands.");

    qm::HomeServices services = qm::homeServices(container);
    // Copied before it is replaced: the new function calls this copy, and calling the member
    // instead would make it call itself.
    auto containerReader = services.actions.readerServices;
    services.actions.readerServices = [containerReader](QString linkId) {
        qm::ArticleReaderServices reader = containerReader(linkId);
        // The rest of the reader comes from the container; only voice and player are swapped, so
        // reading makes no sound.
        reader.makeEngine = [] { return std::make_unique<SilentVoice>(); };
        reader.makePlayer = [] { return std::make_unique<SilentPlayer>(); };
        return reader;
    };
    auto* vm = new qm::HomeViewModel(std::move(services));
    vm->setParent(owner);
    if (state.reading) {
        const QString user = container.signedInUserId().value_or(QString());
        // Goes down the list in its order and presses the first link whose script exists, then
        // stops. If none has one, the picture has no reading bar.
        for (const QString& id : list.ids()) {
            const std::optional<qm::LinkEntity> link = QCoro::waitFor(container.linkRepository().getLinkById(id, user));
            if (link && qm::article_reader::articleReaderScript(*link)) {
                QCoro::waitFor(vm->longPressNow(id, {}));
                break;
            }
        }
    }
    // A copy, because the lambda may outlive the reference to `state`. The wording is made inside
    // it, so the message follows the language of the render.
    const std::exception_ptr previewFailure = state.previewFailure;
    QObject* preview = wordedTexts(owner, [previewFailure] {
        return QVariantMap{
            {QStringLiteral("error"), previewFailure ? qm::userErrorText(previewFailure) : QString()}};
    });
    // The keys match the root properties of the QML below. `preview` must be an object even
    // without a failure, since the QML reads its `error`.
    return {{QStringLiteral("viewModel"), QVariant::fromValue(vm)},
            {QStringLiteral("previewState"), state.previewState},
            {QStringLiteral("preview"), QVariant::fromValue(preview)},
            {QStringLiteral("previewUpdate"), state.previewUpdate}};
}

const QByteArray kHomeQml = QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
Rectangle {
    id: root
    color: Theme.scheme.surface
    property var viewModel
    property string previewState
    property var preview
    property string previewUpdate
    HomeScreen {
        anchors.fill: parent
        vm: root.viewModel
        previewState: root.previewState
        previewError: root.preview.error
        previewUpdate: root.previewUpdate
    }
}
)qml");

// The lambda keeps the state by value, as the local variables in homeScenarios() are gone when it
// runs.
Scenario home(const QString& name, HomeState state) {
    return {name, kHomeQml, [state](FixtureLibrary& library, QObject* owner) {
                return setupHome(library, owner, state);
            }};
}

} // namespace

QList<Scenario> homeScenarios() {
    HomeState compact;
    compact.viewMode = qm::ViewMode::compact;
    HomeState normal;
    HomeState detailed;
    detailed.viewMode = qm::ViewMode::detailed;
    HomeState filtered;
    filtered.favoritesOnly = true;
    HomeState loading;
    loading.content = FixtureLibrary::Content::emptyAccount;
    loading.previewState = QStringLiteral("loading");
    HomeState failure;
    failure.content = FixtureLibrary::Content::emptyAccount;
    failure.previewState = QStringLiteral("error");
    // Wraps the exception without throwing it; the text shown comes from userErrorText().
    failure.previewFailure = std::make_exception_ptr(
        qm::DatabaseException(QStringLiteral("The library could not be read (disk I/O error).")));
    // The same library as loading and failure, but with no preview state, so the screen shows its
    // own view of an empty list.
    HomeState emptySignedIn;
    emptySignedIn.content = FixtureLibrary::Content::emptyAccount;
    HomeState emptyGuest;
    emptyGuest.content = FixtureLibrary::Content::guest;
    HomeState clipboard;
    clipboard.clipboardText = QStringLiteral("https://www.example.org/articles/a-long-read-about-keeping-things");
    HomeState update;
    update.previewUpdate = QStringLiteral("2.4.0");
    HomeState team;
    team.team = true;
    HomeState reading;
    reading.reading = true;
    // Offers a clipboard link as well, so the picture has that offer and the reading bar together.
    reading.clipboardText = QStringLiteral("https://www.example.org/notes/reading-while-listening");
    return {
        home(QStringLiteral("home_compact"), compact),
        home(QStringLiteral("home_normal"), normal),
        home(QStringLiteral("home_detailed"), detailed),
        home(QStringLiteral("home_filters"), filtered),
        home(QStringLiteral("home_loading"), loading),
        home(QStringLiteral("home_failure"), failure),
        home(QStringLiteral("home_empty"), emptySignedIn),
        home(QStringLiteral("home_empty_guest"), emptyGuest),
        home(QStringLiteral("home_clipboard"), clipboard),
        home(QStringLiteral("home_update_banner"), update),
        home(QStringLiteral("home_team"), team),
        home(QStringLiteral("home_reading"), reading),
    };
}

} // namespace qmshots
