// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "fixture_library.h"
#include "scenarios.h"

#include "app/app_container.h"
#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/mobile_api_client.h"
#include "fakes/backend/fake_api_backend.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/sync_conflicts_state.h"
#include "presentation/view_models/diagnostics/device_pairing_view_model.h"
#include "presentation/view_models/diagnostics/local_dev_diag_log_view_model.h"
#include "presentation/view_models/diagnostics/sync_conflicts_view_model.h"
#include "support/fake_clock.h"

#include <QJsonObject>
#include <QTemporaryDir>

namespace qmshots {

namespace {

using namespace std::chrono_literals;

// A page given its view model, over a prompt host of its own so its snack bars show.
QByteArray hosted(const char* page, const QByteArray& extra = {}) {
    // The page name becomes a QML type inside the root rectangle, and `extra` lands just before
    // the root's closing brace. A handler passed there, such as `Component.onCompleted:
    // viewModel.submit()`, therefore belongs to the root and sees the root's `viewModel`. That
    // property is required, so the setup's map must carry this key.
    return QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
Rectangle {
    id: root
    required property QtObject viewModel
    color: Theme.scheme.surface
    )qml") + page + QByteArrayLiteral(R"qml( { anchors.fill: parent; viewModel: root.viewModel }
    PromptHost { id: prompts; anchors.fill: parent }
    SnackBarHost { queue: prompts.snackBars }
)qml") + extra + QByteArrayLiteral("\n}\n");
}

// Takes a plain QObject pointer so that one helper serves the three kinds of view model here. The
// map holds the pointer alone; the view model still belongs to the owner it was built with.
QVariantMap withViewModel(QObject* viewModel) {
    return {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}};
}

// A log of a working session: requests, a failed push with its detail, timers and a share.
qm::LocalDevDiagLog* sampleLog(QObject* owner, qmtest::FakeClock* clock) {
    // QTemporaryDir is no QObject and cannot be a child of the owner, so the connection below ties
    // its life to the owner. Deleting it also removes the folder from the disk.
    auto* folder = new QTemporaryDir;
    QObject::connect(owner, &QObject::destroyed, [folder] { delete folder; });
    qm::LocalDevDiagLog::Options options;
    options.clock = clock;
    options.supportDir = folder->path();
    options.enabled = [] { return true; };
    auto* log = new qm::LocalDevDiagLog(options, owner);
    using C = qm::DevDiagCategory;
    // The error flag is set apart from the category: the 503 answer is plain communication with no
    // error, and the failed push after it carries the error and the detail.
    const struct {
        C category;
        const char* tag;
        const char* message;
        const char* detail;
        bool error;
    } lines[] = {
        {C::Timer, "SyncTrigger", "Periodic sync due", nullptr, false},
        {C::Communication, "MobileSync", "GET /sync/delta?since=2026-12-15T09:12:03Z → 200 (84 ms)", nullptr, false},
        {C::Sync, "SyncEngine", "Pulled 12 links, 3 tags", nullptr, false},
        {C::Share, "ShareIntake", "Received 1 link from the share channel", nullptr, false},
        {C::Communication, "MobileSync", "POST /links/batch → 503 (1.2 s)", nullptr, false},
        {C::BackendError, "MobileSync", "Push failed: Service Unavailable",
         "QuillmereApiException(status 503, code http_503)\nRetry-After: 5", true},
        {C::Sync, "SyncEngine", "Retrying the push in 5 s", nullptr, false},
        {C::Communication, "MobileSync", "POST /links/batch → 200 (212 ms)", nullptr, false},
        {C::Sync, "SyncEngine", "Pushed 4 links; differential sync done in 1.9 s", nullptr, false},
        {C::AppError, "LinkDetail", "Could not decode the thumbnail of a link", "image/webp, 0 bytes", true},
        {C::Timer, "ProcessingQueue", "Queue idle, next check in 30 s", nullptr, false},
    };
    for (const auto& line : lines) {
        // Moving the clock before the add gives the eleven lines times of their own, seven seconds
        // apart. From a start at 09:12:00 the first is added at 09:12:07 and the last at 09:13:17.
        clock->advance(7s);
        // The texts hold arrows outside Latin-1, hence fromUtf8. A null detail is passed as no
        // value, which is not the same as an empty text.
        log->add(line.category, QString::fromUtf8(line.tag), QString::fromUtf8(line.message),
                 line.detail ? std::optional<QString>(QString::fromUtf8(line.detail)) : std::nullopt, line.error);
    }
    return log;
}

// A clock of the state's own. It is freed by a child of `owner` made once the state is built (see
// freeLast): children go in the order they were made, so everything that holds a timer on it goes first.
qmtest::FakeClock* clockFor(QObject*) {
    // A wall-clock time in the local zone, so it reads 09:12 wherever the pictures are made. The
    // caller gets a raw pointer and must pass it to freeLast once the state is built, or nothing
    // frees it.
    return new qmtest::FakeClock(QDateTime(QDate(2026, 12, 15), QTime(9, 12), Qt::LocalTime));
}

// Puts the clock's end into the owner's object tree. It owns the clock, so one clock must have one
// keeper; a second would delete it twice.
class ClockKeeper final : public QObject {
public:
    ClockKeeper(qmtest::FakeClock* clock, QObject* owner) : QObject(owner), m_clock(clock) {}
    ~ClockKeeper() override { delete m_clock; }

private:
    qmtest::FakeClock* m_clock;
};

// Call it last: objects given to the owner afterwards would outlive the clock. The built object
// comes back with its type unchanged, so a setup can return the call directly.
template <typename T> T* freeLast(T* built, qmtest::FakeClock* clock, QObject* owner) {
    new ClockKeeper(clock, owner);
    return built;
}

// The result is a plain QObject, so a scenario that wants to drive the page further casts it back
// to the log's view model. The empty state comes from clearing a filled log.
QObject* logViewer(FixtureLibrary& library, QObject* owner, bool withEntries) {
    qmtest::FakeClock* clock = clockFor(owner);
    qm::LocalDevDiagLog* log = sampleLog(owner, clock);
    if (!withEntries)
        log->clear();
    const qm::ScreenServices& services = library.container().screenServices();
    // The view model runs on the very clock the log was given, so both share one idea of the
    // present, which stands at the last sample line.
    auto* vm = new qm::LocalDevDiagLogViewModel({*log, true, *clock, services.fileShareSheet()},
                                                services.prompter(), services.platform(), owner);
    return freeLast(vm, clock, owner);
}

// Builds the pairing page as far as setup can take it: the keypad opened or not, and some digits
// typed. Sending the code is left to the page's own QML, which calls submit() once it is complete.
QObject* pairing(FixtureLibrary& library, QObject* owner, bool ready, const QString& digits) {
    qmtest::FakeClock* clock = clockFor(owner);
    std::shared_ptr<qm::MobileApiClient> api = library.container().mobileApiClient();
    const qm::ScreenServices& services = library.container().screenServices();
    // The verify function holds its own shared pointer to the client, so the client lives as long
    // as the function does, and requests go to the fixture's server.
    auto* vm = new qm::DevicePairingViewModel(
        {[api](QString session, QString code) { return api->postPairingVerify(session, code); }, *clock, [] {},
         QStringLiteral("7f3c9a2e-5b1d-4e8a-9c6f-2d4b8e1a0c37")},
        services.prompter(), services.platform(), owner);
    // Digits are typed after the keypad's delay has passed on the fake clock, so no real time is
    // spent waiting. The waiting state skips this and types nothing.
    if (ready)
        clock->advance(qm::DevicePairingViewModel::keypadDelay);
    // digitValue() gives -1 for a character that is no digit, so the string must hold digits
    // alone.
    for (QChar digit : digits)
        vm->enterDigit(digit.digitValue());
    return freeLast(vm, clock, owner);
}

// Nothing here takes the conflicts out again, which is why the state without conflicts stands
// before the one with several in the list below.
void seedConflicts(FixtureLibrary& library) {
    // Lives as long as the process, so later calls return at once and the four ids are not sent to
    // the server twice.
    static bool seeded = false;
    if (seeded)
        return;
    seeded = true;
    const QString user = QStringLiteral("fixture-user");
    // The entity id is derived from the conflict's id: "c1" gives "entity-c1". Links carry their
    // text under "title", tags and categories under "name".
    const auto add = [&](const char* id, const char* type, QJsonObject local, QJsonObject remote) {
        library.server().seedConflict(QJsonObject{{"id", id},
                                                  {"user_id", user},
                                                  {"entity_type", type},
                                                  {"entity_id", QStringLiteral("entity-") + id},
                                                  {"local_version", local},
                                                  {"remote_version", remote},
                                                  {"resolution", "pending"}});
    };
    add("c1", "link", {{"title", "Designing Data-Intensive Applications — reading notes, chapters 5 to 9"}},
        {{"title", "Designing Data-Intensive Applications (notes)"}});
    add("c2", "tag", {{"name", "architecture"}}, {{"name", "software-architecture"}});
    add("c3", "category", {{"name", "Recipes"}}, {{"name", "Cooking & recipes"}});
    add("c4", "link", {{"title", "東京の喫茶店ガイド"}}, {{"title", "Tokyo kissaten guide"}});
}

} // namespace

QList<Scenario> diagnosticsScenarios() {
    return {
        {QStringLiteral("diagnostics_log_full"), hosted("LocalDevDiagLogPage"),
         [](FixtureLibrary& library, QObject* owner) { return withViewModel(logViewer(library, owner, true)); }},
        {QStringLiteral("diagnostics_log_filtered"), hosted("LocalDevDiagLogPage"),
         [](FixtureLibrary& library, QObject* owner) {
             // The cast holds because logViewer builds exactly this type.
             auto* vm = static_cast<qm::LocalDevDiagLogViewModel*>(logViewer(library, owner, true));
             vm->chooseCategory(1);
             vm->setSearchText(QStringLiteral("batch"));
             // first() needs a list that is not empty. The sample log has two lines with "batch",
             // both of them communication, so a change to those texts or to the filters must leave
             // an entry to press.
             vm->longPressEntry(vm->entries()->entries().first().id);
             return withViewModel(vm);
         }},
        {QStringLiteral("diagnostics_log_empty"), hosted("LocalDevDiagLogPage"),
         [](FixtureLibrary& library, QObject* owner) { return withViewModel(logViewer(library, owner, false)); }},
        {QStringLiteral("diagnostics_conflicts_none"), hosted("SyncConflictsPage"),
         [](FixtureLibrary& library, QObject* owner) -> QVariantMap {
             qm::AppContainer& container = library.container();
             // The conflict state belongs to the application and outlives a scenario, so what it
             // read earlier is dropped before the page is built.
             container.syncConflicts().invalidate();
             const qm::ScreenServices& services = container.screenServices();
             return withViewModel(new qm::SyncConflictsViewModel(container.syncConflicts(), container.conflictActions(),
                                                                 services.prompter(), services.platform(), owner));
         }},
        {QStringLiteral("diagnostics_conflicts_several"), hosted("SyncConflictsPage"),
         [](FixtureLibrary& library, QObject* owner) -> QVariantMap {
             seedConflicts(library);
             qm::AppContainer& container = library.container();
             // Must come after the seeding, or a list read before it could still be shown.
             container.syncConflicts().invalidate();
             const qm::ScreenServices& services = container.screenServices();
             return withViewModel(new qm::SyncConflictsViewModel(container.syncConflicts(), container.conflictActions(),
                                                                 services.prompter(), services.platform(), owner));
         }},
        {QStringLiteral("diagnostics_pairing_waiting"), hosted("DevicePairingPage"),
         [](FixtureLibrary& library, QObject* owner) { return withViewModel(pairing(library, owner, false, {})); }},
        {QStringLiteral("diagnostics_pairing_entering"), hosted("DevicePairingPage"),
         [](FixtureLibrary& library, QObject* owner) {
             // Five of the nine digits that the failed and done states type, so the code stands
             // half entered.
             return withViewModel(pairing(library, owner, true, QStringLiteral("42719")));
         }},
        {QStringLiteral("diagnostics_pairing_failed"),
         hosted("DevicePairingPage", "Component.onCompleted: viewModel.submit()"),
         [](FixtureLibrary& library, QObject* owner) {
             // The fault has to be in place before the page submits, which it does on completion,
             // after this setup. The done state types the same code, so the scripted answer alone
             // makes the difference.
             library.server().scriptFaults(qmtest::FakeApiBackend::key("POST", "/pairing/verify"),
                                           {qmtest::FakeFault::envelope(400, "invalid_code",
                                                                        "The code does not match this session.")});
             return withViewModel(pairing(library, owner, true, QStringLiteral("427193586")));
         }},
        {QStringLiteral("diagnostics_pairing_done"),
         hosted("DevicePairingPage", "Component.onCompleted: viewModel.submit()"),
         [](FixtureLibrary& library, QObject* owner) {
             return withViewModel(pairing(library, owner, true, QStringLiteral("427193586")));
         }},
    };
}

} // namespace qmshots
