/*
 * Builds the list of link editor screenshot scenarios: each entry pairs a name and a QML page with
 * a function that prepares an editor view model on the fixture library and returns the properties
 * the page reads. State that the view model can take at once is set in that function before it
 * returns. State that needs the page to exist comes later, from timers on the view model at 150 or
 * 300 ms or from a timer in the page at 450 ms. The view models are handed to the scenario's owner
 * through withEditor.
 */
#include "scenarios.h"

#include "fixture_library.h"

#include "app/app_container.h"
#include "core/utils/content_hash_generator.h"
#include "domain/repositories/link_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/workspace_lists.h"
#include "app/routes/link_editor_factory.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include <QCoroTask>

#include <functional>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QEventLoop>
#include <QTimer>

namespace qmshots {

namespace {

// User id for reading links when the container reports nobody signed in.
const QString kFixtureUser = QStringLiteral("fixture-user");
// Serves both to look up the essay by exact URL and to prefill the duplicate scenario, so it has
// to match the URL stored in the fixture character for character.
const QString kEssayUrl = QStringLiteral("https://example.org/articles/how-quiet-software-is-made");

// `extra` lands inside the root Item, after the editor, and the closing brace is added behind it.
// It can therefore declare properties, functions and child items and refer to `root`, but its own
// braces must balance and it cannot hold imports.
QByteArray editorPage(const QByteArray& extra = {}) {
    return QByteArrayLiteral(R"qml(
import QtQuick
import Quillmere
Item {
    id: root
    property var viewModel
    LinkEditorScreen { anchors.fill: parent; viewModel: root.viewModel }
)qml") + extra + QByteArrayLiteral("\n}\n");
}

// Takes a view model that has no owner yet and makes `owner` its parent, which then deletes it.
// The key has to equal the `viewModel` property declared in editorPage, since the editor is bound
// through it.
QVariantMap withEditor(qm::LinkEditorViewModel* vm, QObject* owner) {
    vm->setParent(owner);
    return {{QStringLiteral("viewModel"), QVariant::fromValue(vm)}};
}

// A file of the given kind and size in a private folder of the run.
QString sampleFile(const QString& name, qint64 size) {
    // The folder name is fixed, so a second call with the same name overwrites the earlier file.
    // mkpath also succeeds when the folder is already there.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/qm-editor-shots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    // A .png gets real pixels so that it can be decoded as a picture; `size` is ignored on this
    // branch, which is why the image scenario passes 0. The test is case-sensitive.
    if (name.endsWith(QStringLiteral(".png"))) {
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(QColor(QStringLiteral("#4a7c59")));
        image.save(path);
    } else {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // The nine header bytes come first and resize then pads with zeros to the exact
            // length: with a size of 2400000 the file has 2400000 bytes, not 2400009. A size below
            // nine would cut the header.
            file.write("%PDF-1.4\n");
            file.resize(size);
        }
    }
    // Returned whether or not the writing worked; callers get no sign of a failure.
    return path;
}

// The id of the first link the predicate picks, none when the library has none.
std::optional<QString> fixtureLinkId(FixtureLibrary& lib, const std::function<bool(const qm::LinkEntity&)>& pick) {
    // Reads the watch synchronously by running a local event loop until it reports a change.
    // Matching follows the order of the list, so with several candidates the first one wins. An
    // empty result given to makeLinkEditor is the same call as for the empty add form, so the
    // picture then shows an add form instead of an edit form.
    qm::AppContainer& c = lib.container();
    const qm::LinkListWatch watch =
        c.linkRepository().watchAllLinks(c.signedInUserId().value_or(kFixtureUser), qm::LinkListScope{});
    // `changed` is connected before the value is tested, so no change can slip by between the two.
    QEventLoop loop;
    QObject::connect(watch.get(), &qm::WatchBase::changed, &loop, &QEventLoop::quit);
    // Bounds the wait: if no change arrives within three seconds, the loop ends anyway.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    // The loop is entered only without a value. With one already present, a further `changed`
    // might not come and the wait would last the full three seconds.
    if (!watch->hasValue())
        loop.exec();
    // Leaving the loop does not prove a value arrived, since the timer ends it as well, so it is
    // tested again before current() is read.
    if (!watch->hasValue())
        return std::nullopt;
    for (const qm::LinkEntity& link : watch->current()) {
        if (pick(link))
            return link.id();
    }
    return std::nullopt;
}

// Finds the essay by its URL rather than by a fixed id, with the same bounded wait as
// fixtureLinkId. It is empty when the watch has no value in time or no link has exactly this URL.
std::optional<QString> essayId(FixtureLibrary& lib) {
    qm::AppContainer& c = lib.container();
    const qm::LinkListWatch watch =
        c.linkRepository().watchAllLinks(c.signedInUserId().value_or(kFixtureUser), qm::LinkListScope{});
    QEventLoop loop;
    QObject::connect(watch.get(), &qm::WatchBase::changed, &loop, &QEventLoop::quit);
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    if (!watch->hasValue())
        loop.exec();
    if (!watch->hasValue())
        return std::nullopt;
    for (const qm::LinkEntity& link : watch->current()) {
        if (link.url() == kEssayUrl)
            return link.id();
    }
    return std::nullopt;
}

// The page with a named control of the form opened once it has settled: `open` is JavaScript run with the
// found item as `item`.
QByteArray editorPageOpening(const char* objectName, const char* open) {
    // `objectName` is pasted between the quotes of a JavaScript string and `open` into the body of
    // the `if`, so "languageCombo" with "item.popup.open()" yields a lookup of that name followed
    // by the call. A name containing a quote would break the page. The search is depth first over
    // visual children and starts with the item itself. The timer fires once; if the name is not
    // found, the page stays as it was.
    return editorPage(QByteArrayLiteral(R"qml(
    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    Timer {
        interval: 450
        running: true
        onTriggered: {
            const item = root.findNamed(root, ")qml") + QByteArray(objectName) + QByteArrayLiteral(R"qml(")
            if (item) {
                )qml") + QByteArray(open) + QByteArrayLiteral(R"qml(
            }
        }
    }
)qml"));
}

// An add-mode editor that has been shown, so what the state sets next is not undone by the prefill.
qm::LinkEditorViewModel* shownEditor(FixtureLibrary& lib) {
    // The result has no parent yet; callers pass it to withEditor, which gives it one.
    auto* vm = qm::makeLinkEditor(lib.container(), std::nullopt, std::nullopt);
    vm->shownOnScreen();
    return vm;
}

} // namespace

QList<Scenario> linkEditorScenarios() {
    return {
        {QStringLiteral("link_editor_add_empty"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             return withEditor(qm::makeLinkEditor(lib.container(), std::nullopt, std::nullopt), owner);
         }},
        {QStringLiteral("link_editor_add_prefilled"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             // The prefill goes in through the factory, as shared content would, and nothing is
             // set on the view model afterwards, so shownEditor is not needed here.
             qm::PendingAddLinkPrefill prefill;
             prefill.url = QStringLiteral("https://news.example.com/2026/12/winter-reading-list");
             prefill.title = QStringLiteral("Twelve books for the long winter evenings");
             prefill.text = QStringLiteral("Shared from the browser: a list worth going back to in January.");
             return withEditor(qm::makeLinkEditor(lib.container(), std::nullopt, prefill), owner);
         }},
        {QStringLiteral("link_editor_add_duplicate"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             qm::PendingAddLinkPrefill prefill;
             prefill.url = kEssayUrl;
             auto* vm = qm::makeLinkEditor(lib.container(), std::nullopt, prefill);
             // What a save that finds the fixture's essay asks; the editor asks again in the new language when
             // the interface language changes while the question is open.
             const auto ask = [vm] {
                 // Only the signal is raised, with texts from the current catalogue; no save runs
                 // and nothing is looked up in the library.
                 Q_EMIT vm->duplicateDialogRequested(
                     qm::L10n::instance().current().duplicateDialogTitle(),
                     qm::L10n::instance().current().duplicateDialogContent(
                         QStringLiteral("How quiet software is made: notes on calm interfaces")));
             };
             // The page receives the view model only through the map returned below, so a signal
             // raised now would find no dialog listening. Passing `vm` as context cancels the
             // timer if the view model is deleted first.
             QTimer::singleShot(150, vm, ask);
             // The `vm` context matters here too: it drops the connection with the view model, so
             // a later language change does not call a lambda holding a dead pointer.
             QObject::connect(&qm::L10n::instance(), &qm::L10n::catalogChanged, vm, ask);
             return withEditor(vm, owner);
         }},
        {QStringLiteral("link_editor_file_image"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             auto* vm = shownEditor(lib);
             vm->setFileMode(true);
             // fileChosen is a coroutine; waitFor runs the event loop until it completes, so the
             // form already holds the file when the page is created.
             QCoro::waitFor(vm->fileChosen(sampleFile(QStringLiteral("harbour-at-dusk.png"), 0), 0));
             return withEditor(vm, owner);
         }},
        {QStringLiteral("link_editor_file_pdf"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             auto* vm = shownEditor(lib);
             vm->setFileMode(true);
             // The long name with a non-ASCII dash and the size of 2400000 bytes give the file
             // panel a realistic load; the size is that of the file on disk.
             QCoro::waitFor(vm->fileChosen(
                 sampleFile(QStringLiteral("Annual report 2026 — final version for the board.pdf"), 2400000), 0));
             return withEditor(vm, owner);
         }},
        {QStringLiteral("link_editor_file_too_large"), editorPage(R"qml(
    property var notices
    SnackBarHost { queue: root.notices }
)qml"),
         [](FixtureLibrary& lib, QObject* owner) {
             auto* vm = shownEditor(lib);
             vm->setFileMode(true);
             // No oversized file is made: the message is placed in a notice queue directly. The
             // key `notices` must match the property the extra QML declares, because SnackBarHost
             // takes its queue from there.
             QVariantMap properties = withEditor(vm, owner);
             // The refusal of a file over the limit, as the editor shows it.
             properties.insert(QStringLiteral("notices"),
                               QVariant::fromValue(shownNotice(
                                   owner, [] { return qm::L10n::instance().current().editorFileTooLarge(); }, true)));
             return properties;
         }},
        {QStringLiteral("link_editor_edit"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             // Passing an id opens the existing link. The language is set from the event loop 300
             // ms later, not before the function returns.
             auto* vm = qm::makeLinkEditor(lib.container(), essayId(lib), std::nullopt);
             // The language field with a language chosen.
             QTimer::singleShot(300, vm, [vm] { vm->setContentLanguage(QStringLiteral("en")); });
             return withEditor(vm, owner);
         }},
        {QStringLiteral("link_editor_file_camera"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             // A computer with a camera: the camera button stands beside the file panel.
             qm::LinkEditorDeps deps = qm::linkEditorDeps(lib.container());
             // `deps` is local and is altered before the view model is built from it, so the one
             // listed camera affects this editor alone and the picture does not depend on the
             // hardware of the machine.
             deps.cameraInputs = [] {
                 return QList<qm::CameraInput>{{QByteArrayLiteral("cam0"), QStringLiteral("Camera"), false, true}};
             };
             qm::ScreenServices& services = lib.container().screenServices();
             // Constructed by hand because the calls to makeLinkEditor take a container and offer
             // no place for changed dependencies. `deps` is moved from and must not be used below.
             auto* vm = new qm::LinkEditorViewModel(std::move(deps), std::nullopt, std::nullopt, services.prompter(),
                                                    services.platform());
             // Same order as in shownEditor: shown first, then the file mode.
             vm->shownOnScreen();
             vm->setFileMode(true);
             return withEditor(vm, owner);
         }},
        {QStringLiteral("link_editor_category_open"), editorPage(R"qml(
    // The category drop-down open over the form.
    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    Timer {
        interval: 450
        running: true
        onTriggered: {
            const box = root.findNamed(root, "categoryBox")
            if (box)
                box.popup.open()
        }
    }
)qml"),
         [](FixtureLibrary& lib, QObject* owner) {
             // The page looks for "categoryBox" after 450 ms and opens its popup; the essay only
             // provides a filled form beneath it.
             return withEditor(qm::makeLinkEditor(lib.container(), essayId(lib), std::nullopt), owner);
         }},
        {QStringLiteral("link_editor_team_file"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             // A file for the team: the private switch speaks of keeping it out of AI.
             auto* vm = shownEditor(lib);
             // The workspace is chosen before the file. Without any team in the fixture the choice
             // is skipped and the editor keeps its initial workspace.
             const QList<qm::WorkspaceEntity> teams = lib.container().workspaceLists().teams();
             if (!teams.isEmpty())
                 vm->chooseWorkspace(teams.first().id());
             vm->setFileMode(true);
             QCoro::waitFor(vm->fileChosen(sampleFile(QStringLiteral("Club minutes — December.pdf"), 180000), 0));
             return withEditor(vm, owner);
         }},
        {QStringLiteral("link_editor_edit_ai"), editorPage(R"qml(
    // The AI block sits low in the form: scrolled to the end.
    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    Timer {
        interval: 450
        running: true
        onTriggered: {
            const form = root.findNamed(root, "editorForm")
            if (form)
                form.contentY = Math.max(0, form.contentHeight - form.height)
        }
    }
)qml"),
         [](FixtureLibrary& lib, QObject* owner) {
             // A link the processing could not read offers "Process with AI".
             const std::optional<QString> failed = fixtureLinkId(
                 lib, [](const qm::LinkEntity& link) { return link.aiProcessingState() == u"failed" && !link.isPrivate(); });
             // The page scrolls to contentHeight - height, clamped at 0: a 1400 high form in a 900
             // high view goes to 500, while a form of 600 stays at 0 rather than at -300.
             return withEditor(qm::makeLinkEditor(lib.container(), failed, std::nullopt), owner);
         }},
        {QStringLiteral("link_editor_tag_suggestions"), editorPage(R"qml(
    // The tag field sits low in the form: scrolled to the end so the suggestions show.
    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    Timer {
        interval: 450
        running: true
        onTriggered: {
            const form = root.findNamed(root, "editorForm")
            if (form)
                form.contentY = Math.max(0, form.contentHeight - form.height)
        }
    }
)qml"),
         [](FixtureLibrary& lib, QObject* owner) {
             auto* vm = qm::makeLinkEditor(lib.container(), essayId(lib), std::nullopt);
             // Set at 300 ms, ahead of the page's scroll at 450 ms, so the scroll uses the form's
             // height after the query was entered.
             QTimer::singleShot(300, vm, [vm] { vm->tagInput()->setQuery(QStringLiteral("re")); });
             return withEditor(vm, owner);
         }},
        {QStringLiteral("link_editor_save_to_open"), editorPageOpening("workspaceSelectorDropdown", "item.clicked()"),
         [](FixtureLibrary& lib, QObject* owner) { return withEditor(shownEditor(lib), owner); }},
        {QStringLiteral("link_editor_language_open"), editorPageOpening("languageCombo", "item.popup.open()"),
         [](FixtureLibrary& lib, QObject* owner) { return withEditor(shownEditor(lib), owner); }},
        {QStringLiteral("link_editor_workspaces_loading"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             // The list of workspaces not read yet: a thin bar where "Save to" goes.
             qm::LinkEditorDeps deps = qm::linkEditorDeps(lib.container());
             // Answers true on every call, so the loading state does not end while the picture is
             // taken.
             deps.workspacesLoading = [] { return true; };
             qm::ScreenServices& services = lib.container().screenServices();
             auto* vm = new qm::LinkEditorViewModel(std::move(deps), std::nullopt, std::nullopt, services.prompter(),
                                                    services.platform());
             vm->shownOnScreen();
             return withEditor(vm, owner);
         }},
        {QStringLiteral("link_editor_edit_document"), editorPage(),
         [](FixtureLibrary& lib, QObject* owner) {
             // A document synced from another device: its file is shown by the title and its extension.
             const std::optional<QString> document = fixtureLinkId(
                 lib, [](const qm::LinkEntity& link) { return link.sourceType() == u"document_pdf"; });
             // The link is picked by its exact source type; the first such link in the list is
             // used.
             return withEditor(qm::makeLinkEditor(lib.container(), document, std::nullopt), owner);
         }},
    };
}

} // namespace qmshots
