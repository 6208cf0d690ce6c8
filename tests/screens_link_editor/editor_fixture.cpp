/*
 * Gives each test a link editor that works on a real database and real repositories, while its
 * other collaborators are lambdas that read and record the fixture's fields. SetUp opens the
 * database and builds the repositories on its DAOs, deps() wires everything together, and
 * makeEditor() hands out an editor that has come to rest. A test steers the editor by setting
 * fields such as consentAnswers or tagFailuresLeft and afterwards looks at the recorded lists or
 * reads the links back through the repository. Work that runs as a task is driven to its end with
 * runTask() or settle(), so checks do not race with it.
 */
#include "editor_fixture.h"

#include "core/constants/app_constants.h"
#include "core/errors/app_exception.h"
#include "core/utils/content_hash_generator.h"
#include "core/utils/app_logger.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>

namespace qmtest {

void EditorFixture::SetUp() {
    // Log output is swallowed unless QM_EDITOR_LOG is set. The writer is shared by the whole
    // process, so TearDown puts it back with nullptr.
    if (!qEnvironmentVariableIsSet("QM_EDITOR_LOG")) qm::AppLogger::setConsoleWriter([](const QString&) {});
    const QString path = tempRoot() + QStringLiteral("/library.db");
    db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
    // The database has to be open before the repositories below are used, so the task is run to
    // its end here.
    runTask(db->open());
    docs = tempRoot() + QStringLiteral("/documents");
    QDir().mkpath(docs);
    const QString docsDir = docs;
    qm::LinkRepositoryImpl::Collaborators collaborators{db->linksDao(), db->tagsDao(), clock};
    collaborators.files = qm::LocalFileService([docsDir] { return docsDir; });
    links = std::make_unique<qm::LinkRepositoryImpl>(collaborators);
    tags = std::make_unique<qm::TagRepositoryImpl>(db->tagsDao());
    active = qm::WorkspaceEntity({kPersonalWs, QStringLiteral("personal"), QStringLiteral("Mine")});
}

void EditorFixture::TearDown() {
    // The close task needs the living database object, so it finishes before the reset.
    runTask(db->close());
    db.reset();
    qm::AppLogger::setConsoleWriter(nullptr);
}

qm::WorkspaceEntity EditorFixture::team() const {
    return qm::WorkspaceEntity({kTeamWs, QStringLiteral("team"), QStringLiteral("Reading club")});
}

// Most lambdas capture the fixture and read its fields when called, so a test may change a field
// after the editor was made and the editor sees the new value on its next call. The repositories,
// clock and session are passed as plain pointers, so an editor must not outlive the fixture.
qm::LinkEditorDeps EditorFixture::deps() {
    qm::LinkEditorDeps d;
    d.links = links.get();
    d.tags = tags.get();
    d.clock = &clock;
    d.session = &session;
    const QString docsDir = docs;
    d.documentsDir = [docsDir] { return docsDir; };
    d.signedInUserId = [this] { return signedIn; };
    d.activeWorkspace = [this] { return active; };
    d.defaultSaveWorkspaceId = [this] { return defaultSave; };
    d.personalWorkspace = [this]() -> std::optional<qm::WorkspaceEntity> {
        return qm::WorkspaceEntity({kPersonalWs, QStringLiteral("personal"), QStringLiteral("Mine")});
    };
    d.workspaces = [this] { return teams; };
    d.workspacesLoading = [this] { return workspacesLoading; };
    d.workspacesFailed = [this] { return workspacesFailed; };
    // Guest mode follows from signedIn: clearing that one field both removes the user id and makes
    // the editor a guest's.
    d.guestMode = [this] { return !signedIn; };
    d.online = [this] { return online; };
    d.teamRole = [](QString) -> std::optional<QString> { return QStringLiteral("member"); };
    d.initialIsPrivateFor = [this](QString sourceType) {
        return qm::AppConstants::isFileCapture(sourceType) ? filesPrivateByDefault : linksPrivateByDefault;
    };
    d.filesDefaultPrivate = [this] { return filesPrivateByDefault; };
    // Each question is counted and takes the next answer from the front of the queue. An empty
    // queue means declined, so with {true} the first question gets yes and the second no.
    d.ensureAiConsent = [this]() -> QCoro::Task<bool> {
        ++consentAsked;
        bool answer = false;
        if (!consentAnswers.empty()) {
            answer = consentAnswers.front();
            consentAnswers.pop_front();
        }
        co_return answer;
    };
    d.triggerProcessing = [this]() -> QCoro::Task<void> {
        ++processingTriggered;
        co_return;
    };
    d.onEntryCreated = [this](QString id) -> QCoro::Task<bool> {
        entriesCreated.append(id);
        co_return true;
    };
    d.pushLink = [this](QString id) -> QCoro::Task<bool> {
        pushed.append(id);
        co_return true;
    };
    d.switchWorkspace = [this](QString id) -> QCoro::Task<void> {
        // The throw comes before the append, so switchedTo lists only the switches that succeeded.
        if (switchFails)
            throw qm::NetworkException(QStringLiteral("Workspace unreachable"));
        switchedTo.append(id);
        co_return;
    };
    d.setTagsForLink = [this](QString linkId, QStringList ids) -> QCoro::Task<void> {
        // Counts down the failures: with 2, the first two calls throw and the third writes the
        // tags through the real repository.
        if (tagFailuresLeft > 0) {
            --tagFailuresLeft;
            throw qm::DatabaseException(QStringLiteral("Failed to set tags"));
        }
        co_await tags->setTagsForLink(linkId, ids);
    };
    d.markTitleLocked = [this](QString id) { locked.append(id); };
    d.invalidateLink = [this](QString id) { invalidated.append(id); };
    d.fetchTitle = [this](QString url) -> QCoro::Task<std::optional<QString>> {
        fetched.append(url);
        co_return fetchedTitle;
    };
    d.mediaUsedElsewhere = [](QString, QString) -> QCoro::Task<bool> { co_return false; };
    d.cameraInputs = [this] { return cameras; };
    d.optimizePhoto = [this](QString path) -> QCoro::Task<QString> {
        // Calling an empty std::function would throw, so without an optimiser the path is returned
        // unchanged.
        if (!optimizePhoto)
            co_return path;
        co_return co_await optimizePhoto(path);
    };
    d.tagCatalogue = [](bool, std::optional<QString>, QObject*, std::function<void()>) { return QList<qm::TagEntity>(); };
    return d;
}

std::unique_ptr<qm::LinkEditorViewModel> EditorFixture::makeEditor(std::optional<QString> linkId,
                                                                   std::optional<qm::PendingAddLinkPrefill> prefill) {
    auto vm = std::make_unique<qm::LinkEditorViewModel>(deps(), linkId, prefill, prompter, platform);
    // The work started by the constructor ends first, and only then is the editor told that it is
    // on screen. That may start more work, hence the second settle.
    settle(*vm);
    vm->shownOnScreen();
    settle(*vm);
    return vm;
}

void EditorFixture::settle(qm::LinkEditorViewModel& vm) {
    // A timeout is an EXPECT failure: it marks the test as failed but lets it go on with an editor
    // that may still be busy.
    EXPECT_TRUE(waitFor([&] { return !vm.isBusy(); }, 10000));
}

void EditorFixture::saveAndSettle(qm::LinkEditorViewModel& vm) {
    vm.save();
    settle(vm);
}

// Fills in a completed personal link, then lets `edit` override any of it. The hash is taken from
// the default address before that, so an edit that changes f.url has to set f.contentHash too if
// the two are to match.
qm::LinkEntity EditorFixture::storeLink(const QString& id, const std::function<void(qm::LinkEntity::Fields&)>& edit) {
    qm::LinkEntity::Fields f;
    f.id = id;
    f.userId = kEditorUser;
    f.workspaceId = kPersonalWs;
    f.url = QStringLiteral("https://example.com/") + id;
    f.title = QStringLiteral("Title of ") + id;
    f.sourceType = QStringLiteral("manual");
    f.aiProcessingState = QStringLiteral("completed");
    f.contentHash = qm::ContentHashGenerator::hashUrl(*f.url);
    f.createdAt = clock.now();
    f.updatedAt = clock.now();
    if (edit)
        edit(f);
    runTask(links->saveLink(qm::LinkEntity(f)));
    // The link is read back, so the caller gets what the database holds. The lookup uses the `id`
    // argument and kEditorUser, so an edit has to leave f.id and f.userId alone.
    return *read(id);
}

std::optional<qm::LinkEntity> EditorFixture::read(const QString& id) {
    return runTask(links->getLinkById(id, kEditorUser));
}

QList<qm::LinkEntity> EditorFixture::allLinks() {
    auto watch = links->watchAllLinks(kEditorUser, {});
    // The watch delivers its first value later, so the loop runs until a value or an error is
    // there. Without a value the result is an empty list, the same as for a user with no links.
    waitFor([&] { return watch->hasValue() || watch->error(); });
    return watch->hasValue() ? watch->current() : QList<qm::LinkEntity>();
}

QString EditorFixture::makeFile(const QString& name, qint64 size) {
    QDir().mkpath(tempRoot() + QStringLiteral("/picked"));
    const QString path = tempRoot() + QStringLiteral("/picked/") + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Sets the length without writing any content, which makes even files at the size limit cheap
    // to create.
    file.resize(size);
    return path;
}

} // namespace qmtest
