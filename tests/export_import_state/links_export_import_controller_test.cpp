/*
 * Runs the links export and import controller from guest or signed-in state and checks what it
 * sends, stores, writes to disk and reports. A fixture wires it to in-memory fakes, a fixed clock,
 * real file encoding and a scripted repository, then copies the controller's state at each change
 * so that whole phase sequences can be compared. Guest imports end up in the fake link store,
 * while signed-in ones end up in a list of recorded calls. A gate holds a repository call in
 * flight when a test needs to act in the middle of a run.
 */
#include "presentation/state/links_export_import_controller.h"

#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "data/export/links_export_codec.h"
#include "data/export/links_export_codec_exception.h"
#include "data/export/links_export_file_io.h"
#include "data/export/links_import_guest_applier.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/links_export_document.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/links_export_import_repository.h"
#include "fakes/fake_link_repository.h"
#include "fakes/fake_workspace_repository.h"
#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/helpers/system_share.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_lists.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qm;

namespace {

// This id also stands for the user's personal workspace, so imports without a team target are
// expected to carry it as their workspace id.
const QString kUser = QStringLiteral("user-1");
const QString kTeam = QStringLiteral("team-1");

// Opens once the test says so; an awaited call stays in flight until then.
class Gate : public QObject {
    Q_OBJECT
public:
    // Open by default, so calls complete without waiting unless a test closes the gate before
    // starting them.
    bool closed = false;
    // The flag is read once, on entry. A call that finds the gate closed sleeps until the signal,
    // and one that finds it open finishes without suspending.
    QCoro::Task<void> pass() {
        if (closed)
            co_await qCoro(this, &Gate::opened);
    }
    // Clears the flag before the signal goes out, so a coroutine woken by it can call pass() again
    // without getting stuck. A call made after the signal has gone needs no second one, since the
    // flag alone lets it through.
    void open() {
        closed = false;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// Guest imports go through the real local applier; signed-in imports are recorded and answered as scripted.
class RecordingImportRepository final : public LinksExportImportRepository {
public:
    // The applier writes to the same link repository the fixture exposes, which is why tests can
    // look for guest imports in links.storedLinks().
    explicit RecordingImportRepository(LinkRepository& links) : m_applier(links) {}

    // The arguments of one call as the controller passed them. The workspace id stays optional so
    // that a missing id can be told from a given one.
    struct SignedInCall {
        bool processPrivate;
        std::optional<QString> workspaceId;
        SignedInImportSource source;
    };
    QList<SignedInCall> signedInCalls;
    // Null means the signed-in import succeeds. A test that sets it has to reset it to null before
    // it expects another success.
    std::exception_ptr failure;
    Gate gate;

    QCoro::Task<LinksImportSummary> importGuest(LinksExportDocument document, QString workspaceId,
                                                QString userId) override {
        // Waits before applying, so a guest import held at the gate has stored nothing yet.
        co_await gate.pass();
        co_return co_await m_applier.apply(std::move(document), workspaceId, userId);
    }
    QCoro::Task<LinksImportSummary> importSignedIn(bool processPrivate, std::optional<QString> workspaceId,
                                                   SignedInImportSource source) override {
        // Recorded before the gate, so a test can count the call while it is still in flight.
        signedInCalls.append({processPrivate, workspaceId, source});
        co_await gate.pass();
        // Looked at only after the gate, so the outcome can still be chosen while the call is
        // waiting.
        if (failure)
            std::rethrow_exception(failure);
        // Fixed counts that differ from one another, so a test can recognise where a number came
        // from: 3 can only be the AI count, and the single skipped link is added to whatever the
        // file itself lost.
        co_return LinksImportSummary({.imported = 4, .skipped = 1, .gotContent = 2, .aiProcessed = 3});
    }

private:
    LinksImportGuestApplier m_applier;
};

// The save dialog: keeps what it was offered, or fails.
class RecordingSavePlatform final : public OutboundSharePlatform {
public:
    QByteArray savedBytes;
    QString suggestedName;
    QStringList tempFilesSeen; // files in the temporary folder while the dialog was open
    QString tempDir;
    bool fail = false;

    QCoro::Task<ShareSheetResult> shareFiles(QList<SharedFile>, QString) override {
        // Only saving is scripted here; sharing answers at once that it is unavailable.
        co_return ShareSheetResult::unavailable;
    }
    QCoro::Task<void> saveFile(QByteArray bytes, QString name) override {
        // The folder is listed before the failure check, so a failing save also shows that the
        // temporary export existed while the dialog was open.
        tempFilesSeen = QDir(tempDir).entryList(QDir::Files);
        suggestedName = name;
        // Thrown after the name is kept but before the bytes are, so savedBytes stays empty for a
        // failed save.
        if (fail)
            throw StorageException(QStringLiteral("Disk full"));
        savedBytes = bytes;
        co_return;
    }
};

// The real files, with a write that can fail after it has left a file behind (a full disk, say).
class ScriptedFileIo final : public LinksExportFileIoBase {
public:
    bool failAfterWrite = false;
    QCoro::Task<void> writeFile(QString path, LinksExportDocument document) override {
        // The real write finishes first, so the later throw leaves a complete file on disk and the
        // controller has something to clean up.
        co_await m_native.writeFile(path, std::move(document));
        if (failAfterWrite)
            throw StorageException(QStringLiteral("No space left on device"));
    }
    // Hands the native reader's task straight on. Reading ignores failAfterWrite, so only writes
    // can be made to fail.
    QCoro::Task<LinksExportDocument> readFile(QString path) override { return m_native.readFile(path); }

private:
    LinksExportFileIoNative m_native;
};

// Builds a finished, manually added link owned by kUser. Guest tests have to replace userId,
// because a guest export is expected to take only links owned by kGuestUserId. Both timestamps are
// the same fixed moment, which keeps the results repeatable.
LinkEntity link(const QString& id, const QString& url, bool isPrivate = false) {
    LinkEntity::Fields f;
    f.id = id;
    f.userId = kUser;
    f.url = url;
    f.title = QStringLiteral("Title ") + id;
    f.sourceType = QStringLiteral("manual");
    f.isPrivate = isPrivate;
    f.aiProcessingState = QStringLiteral("completed");
    f.createdAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    f.updatedAt = f.createdAt;
    return LinkEntity(f);
}

// A missing name is passed through as it is, which lets a test build a workspace that has to be
// listed by its id.
WorkspaceEntity workspace(const QString& id, const QString& kind, std::optional<QString> name) {
    WorkspaceEntity::Fields f;
    f.id = id;
    f.kind = kind;
    f.name = std::move(name);
    f.ownerId = kUser;
    return WorkspaceEntity(f);
}

// Joins neighbouring states with the same phase into one entry, so a test does not depend on how
// many changes are announced within a phase. States in importing, importing, failed become
// importing, failed; a phase that comes back later is listed again, as in done, importing, done.
QList<LinksExportImportPhase> phasesOf(const QList<LinksExportImportState>& states) {
    QList<LinksExportImportPhase> phases;
    for (const auto& s : states)
        if (phases.isEmpty() || phases.last() != s.phase)
            phases.append(s.phase);
    return phases;
}

// Member order matters: lists holds on to workspaces, links and user, and repository to links, so
// those are declared first. The controller comes after the services it is given and is therefore
// destroyed before them. Tests start as a guest until signIn() is called.
class LinksExportImportControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own, apart from the root where the tests put their input and output
        // files, so that an empty listing really means no temporary export was left.
        tempDir = qmtest::tempRoot() + QStringLiteral("/scratch");
        QDir().mkpath(tempDir);
        platform.tempDir = tempDir;
        // The option callbacks read the fixture's fields when they are called, so a test can
        // change profile between two exports on the same controller. No consent callbacks are
        // given, and signed-in imports in these tests then run without asking.
        controller = std::make_unique<LinksExportImportController>(
            LinksExportImportController::Services{links, repository, files, user, lists, clock},
            LinksExportImportController::Options{
                .profile = [this] { return profile; },
                .appVersion = [] { return QStringLiteral("1.4.57"); },
                .onImported = [this] { ++importedCallbacks; },
                .tempDir = [this] { return tempDir; },
            });
        // Copies the state at the moment of the signal. Short-lived phases such as importing would
        // be lost if only the final state were looked at.
        QObject::connect(controller.get(), &LinksExportImportController::changed,
                         [this] { states.append(controller->state()); });
    }

    // Events are processed after the id changes, so work queued by the sign-in has its turn before
    // the test goes on.
    void signIn() {
        user.setId(kUser);
        QCoreApplication::processEvents();
    }

    // Writes raw bytes, which lets a test supply files the encoder would never produce. An
    // existing file of that name is replaced, and the QFile destructor closes and flushes it
    // before the caller uses the path. The open check is an EXPECT because a fatal gtest assertion
    // cannot be used in a function that returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = qmtest::tempRoot() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Encodes the links with the real codec, so the import reads a genuine export. Only the
    // address, title and times are carried over; id, owner and private flag are dropped. Every
    // link passed in needs a URL, since it is dereferenced unchecked, and a second call overwrites
    // the same in.json.
    QString exportOf(QList<LinkEntity> content) {
        LinksExportDocument::Fields f;
        f.schemaVersion = QStringLiteral("1.0");
        f.exportedAt = clock.now();
        f.applicationVersion = QStringLiteral("1.0.1");
        for (const auto& l : content)
            f.links.append(LinksExportLinkRecord({.url = *l.url(),
                                                  .title = l.title(),
                                                  .createdAt = l.createdAt(),
                                                  .updatedAt = l.updatedAt()}));
        return writeFile(QStringLiteral("in.json"), LinksExportCodec::encodeJson(LinksExportDocument(f)));
    }

    LinksExportDocument readExport(const QString& path) { return qmtest::runTask(files.readFile(path)); }

    // Exports are named after this moment: 2026-03-04 05:06:07 UTC becomes the 20260304T050607Z in
    // the expected file names.
    qmtest::FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)};
    qmtest::FakeLinkRepository links;
    qmtest::FakeWorkspaceRepository workspaces{kUser};
    CurrentUser user;
    WorkspaceLists lists{workspaces, links, user};
    RecordingImportRepository repository{links};
    ScriptedFileIo files;
    RecordingSavePlatform platform;
    // Unset until a test fills it; the controller reads it through the profile callback.
    std::optional<UserEntity> profile;
    QString tempDir;
    int importedCallbacks = 0;
    std::unique_ptr<LinksExportImportController> controller;
    QList<LinksExportImportState> states;
};

// The run enters importing before it notices that there is no source, so the failure passes
// through the normal phases. It is both thrown to the caller and kept as state, and the imported
// callback stays silent.
TEST_F(LinksExportImportControllerTest, ImportWithoutSourceFailsAndRecordsTheMessage) {
    EXPECT_THROW(qmtest::runTask(controller->runImport()), ValidationException);
    EXPECT_EQ(controller->state().phase, LinksExportImportPhase::failed);
    EXPECT_EQ(controller->state().errorMessage,
              QStringLiteral("Choose a local export file or an HTTPS URL to import."));
    EXPECT_EQ(phasesOf(states), (QList{LinksExportImportPhase::importing, LinksExportImportPhase::failed}));
    EXPECT_EQ(importedCallbacks, 0);
}

// Signed in throughout, so that the refusal of guest URL imports cannot hide the URL checks. The
// cases cover blank text, a wrong scheme, an address without a scheme and one without a host. The
// last case must pass: surrounding spaces are cut and the scheme may be in capitals.
TEST_F(LinksExportImportControllerTest, ImportUrlIsCheckedBeforeAnythingIsSent) {
    signIn();
    struct Case {
        QString url;
        QString message; // empty: accepted
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("Import URL is empty.")},
        {QStringLiteral("http://example.com/export.json"),
         QStringLiteral("Import URL must use HTTPS (public URLs only).")},
        {QStringLiteral("ftp://example.com/export.json"),
         QStringLiteral("Import URL must use HTTPS (public URLs only).")},
        {QStringLiteral("example.com/export.json"),
         QStringLiteral("Import URL is not a valid absolute URL.")},
        {QStringLiteral("https:///export.json"), QStringLiteral("Import URL is not a valid absolute URL.")},
        {QStringLiteral("  HTTPS://example.com/export.json "), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Emptied for each case, so that one recorded call, or none, can belong only to the URL
        // being tried.
        repository.signedInCalls.clear();
        controller->setImportUrl(c.url);
        if (c.message.isEmpty()) {
            ASSERT_TRUE(qmtest::runTask(controller->runImport()).has_value());
            ASSERT_EQ(repository.signedInCalls.size(), 1);
            // Trimming is the only change made to the address: the capital HTTPS is sent as typed.
            EXPECT_EQ(repository.signedInCalls[0].source.sourceUrl, c.url.trimmed());
            // A URL import hands over the address alone. The document is filled in only when the
            // source is a file.
            EXPECT_FALSE(repository.signedInCalls[0].source.exportDocument.has_value());
            EXPECT_EQ(repository.signedInCalls[0].workspaceId, kUser);
        } else {
            EXPECT_THROW(qmtest::runTask(controller->runImport()), ValidationException);
            // The reason is the person's to act on: shown as it stands, in the interface language.
            EXPECT_EQ(controller->state().errorMessage, c.message);
            EXPECT_TRUE(repository.signedInCalls.isEmpty());
        }
    }
}

// Fixes the order of the two refusals. The http address fails on its scheme although the user is a
// guest, and only the valid https address gets as far as the message about signing in.
TEST_F(LinksExportImportControllerTest, GuestUrlImportIsRefusedOnlyAfterTheUrlPasses) {
    controller->setImportUrl(QStringLiteral("http://example.com/a.json"));
    EXPECT_THROW(qmtest::runTask(controller->runImport()), ValidationException);
    EXPECT_FALSE(controller->state().errorMessage.value_or(QString()).isEmpty());
    // The text is shown to a person, so an exception's type name must not leak into it.
    EXPECT_FALSE(controller->state().errorMessage.value_or(QString()).contains(QStringLiteral("Exception")))
        << controller->state().errorMessage.value_or(QString()).toStdString();

    controller->setImportUrl(QStringLiteral("https://example.com/a.json"));
    EXPECT_FALSE(controller->state().errorMessage.has_value()); // a new source clears the old error
    EXPECT_THROW(qmtest::runTask(controller->runImport()), ValidationException);
    EXPECT_EQ(controller->state().errorMessage,
              QStringLiteral("HTTPS URL import requires a signed-in session. Download the file and import it "
                             "locally while offline/guest."));
    EXPECT_TRUE(repository.signedInCalls.isEmpty());
}

// Each input breaks decoding at a different point: JSON that stops midway, valid JSON whose root
// is a list, and bytes that are not UTF-8. In all three the codec's exception must reach the
// caller and the link store must stay empty.
TEST_F(LinksExportImportControllerTest, MalformedImportFileFailsWithTheDecoderMessage) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not json", QByteArrayLiteral("{\"schema_version\": ")},
        {"a list", QByteArrayLiteral("[]")},
        {"not utf-8", QByteArray("\xff\xfe{}", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->setImportFilePath(writeFile(QStringLiteral("bad.json"), c.bytes));
        // Stays empty if nothing is thrown, so the assertion below can tell a missing exception
        // from one with an empty message. An exception of another type is not caught here and
        // fails the test.
        std::optional<QString> thrownMessage;
        try {
            qmtest::runTask(controller->runImport());
        } catch (const LinksExportCodecException& e) {
            thrownMessage = e.message();
        }
        ASSERT_TRUE(thrownMessage.has_value());
        EXPECT_EQ(controller->state().phase, LinksExportImportPhase::failed);
        EXPECT_FALSE(controller->state().errorMessage.value_or(QString()).isEmpty());
        EXPECT_FALSE(
            controller->state().errorMessage.value_or(QString()).contains(QStringLiteral("Exception")))
            << controller->state().errorMessage.value_or(QString()).toStdString();
        EXPECT_FALSE(controller->state().summary.has_value());
        EXPECT_TRUE(links.storedLinks().isEmpty());
    }
    // An empty path counts as no source at all, so the run ends in a validation error and not in a
    // file or decoder error.
    controller->setImportFilePath(QString());
    EXPECT_THROW(qmtest::runTask(controller->runImport()), ValidationException);
    EXPECT_FALSE(controller->state().errorMessage.value_or(QString()).isEmpty());
    EXPECT_FALSE(controller->state().errorMessage.value_or(QString()).contains(QStringLiteral("Exception")))
        << controller->state().errorMessage.value_or(QString()).toStdString();
}

// One of the two links is a mailto address, which the local applier does not import, hence one
// imported and one skipped. The stored link takes the guest id as both owner and workspace,
// whoever owned it before the export.
TEST_F(LinksExportImportControllerTest, GuestFileImportStoresLinksLocallyInTheGuestWorkspace) {
    controller->setImportFilePath(
        exportOf({link(QStringLiteral("a"), QStringLiteral("https://a.example/")),
                  link(QStringLiteral("b"), QStringLiteral("mailto:someone@example.com"))}));
    const auto summary = qmtest::runTask(controller->runImport());
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->imported(), 1);
    EXPECT_EQ(summary->skipped(), 1);
    ASSERT_EQ(links.storedLinks().size(), 1);
    EXPECT_EQ(links.storedLinks()[0].userId(), kGuestUserId);
    EXPECT_EQ(links.storedLinks()[0].workspaceId(), kGuestUserId);
    EXPECT_TRUE(repository.signedInCalls.isEmpty());
    EXPECT_EQ(controller->state().phase, LinksExportImportPhase::done);
    EXPECT_EQ(importedCallbacks, 1);
    // The source stays for a repeat; the summary stays until cleared.
    EXPECT_EQ(controller->state().importSourceKind, LinksImportSourceKind::file);
    // Clearing takes away the summary and returns to idle but leaves the file path, so the same
    // import can be started again.
    controller->clearSummary();
    EXPECT_EQ(controller->state().phase, LinksExportImportPhase::idle);
    EXPECT_FALSE(controller->state().summary.has_value());
    EXPECT_TRUE(controller->state().importFilePath.has_value());
}

// One controller and one file serve all the cases, which also shows that the source and the
// private-processing choice survive repeated runs.
TEST_F(LinksExportImportControllerTest, SignedInFileImportSendsTheDocumentToTheChosenWorkspace) {
    signIn();
    controller->setProcessPrivate(true);
    controller->setImportFilePath(
        exportOf({link(QStringLiteral("a"), QStringLiteral("https://a.example/"))}));
    const struct {
        std::optional<QString> chosen;
        QString sentTo;
    } cases[] = {
        {kTeam, kTeam},
        {kUser, kUser}, // the user's own id is the personal workspace
        {QString(), kUser},
        {std::nullopt, kUser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.value_or(QStringLiteral("<none>")).toStdString());
        repository.signedInCalls.clear();
        controller->setTargetWorkspaceId(c.chosen);
        // Only a team id is kept as a target. In the other three cases the state holds none, and
        // the personal workspace id is filled in when the import is sent.
        EXPECT_EQ(controller->state().targetWorkspaceId.has_value(), c.sentTo == kTeam);
        const auto summary = qmtest::runTask(controller->runImport());
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(summary->aiProcessed(), 3);
        ASSERT_EQ(repository.signedInCalls.size(), 1);
        const auto& call = repository.signedInCalls[0];
        EXPECT_TRUE(call.processPrivate);
        EXPECT_EQ(call.workspaceId, c.sentTo);
        ASSERT_TRUE(call.source.exportDocument.has_value());
        EXPECT_EQ(call.source.exportDocument->value(QStringLiteral("links")).toArray().size(), 1);
    }
    EXPECT_TRUE(links.storedLinks().isEmpty());
}

// The server processes what a signed-in import brings: the user's consent comes first, and a refusal
// sends nothing. A guest's import stays on the device and asks nothing.
TEST_F(LinksExportImportControllerTest, ASignedInImportWaitsForAiConsent) {
    bool consent = false;
    int grants = 0;
    LinksExportImportController asking(
        LinksExportImportController::Services{links, repository, files, user, lists, clock},
        LinksExportImportController::Options{.appVersion = [] { return QStringLiteral("1.4.57"); },
                                             .aiConsentGranted = [&] { return consent; },
                                             .grantAiConsent =
                                                 [&] {
                                                     consent = true;
                                                     ++grants;
                                                 }});
    QSignalSpy asked(&asking, &LinksExportImportController::aiConsentRequested);
    asking.setImportFilePath(exportOf({link(QStringLiteral("a"), QStringLiteral("https://a.example/"))}));

    // A guest: nothing to ask.
    EXPECT_TRUE(qmtest::runTask(asking.runImport()).has_value());
    EXPECT_EQ(asked.size(), 0);

    signIn();
    // The waiting run returns without a summary and does not throw; awaitsAiConsent() is what
    // tells it from a finished one.
    EXPECT_FALSE(qmtest::runTask(asking.runImport()).has_value());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(asking.awaitsAiConsent());
    EXPECT_FALSE(qmtest::runTask(asking.answerAiConsent(false)).has_value());
    EXPECT_TRUE(repository.signedInCalls.isEmpty()) << "declined: nothing is sent";
    EXPECT_EQ(grants, 0);

    // A refusal is not remembered: consent is still false, so the next run asks a second time.
    EXPECT_FALSE(qmtest::runTask(asking.runImport()).has_value());
    EXPECT_EQ(asked.size(), 2);
    // The run that waited hands its outcome to whoever answered.
    EXPECT_TRUE(qmtest::runTask(asking.answerAiConsent(true)).has_value());
    EXPECT_EQ(asking.state().phase, LinksExportImportPhase::done);
    EXPECT_EQ(grants, 1);
    // One call in total, counting the guest run, the declined run and the accepted one: only the
    // last reached the signed-in import.
    EXPECT_EQ(repository.signedInCalls.size(), 1);
    EXPECT_FALSE(asking.awaitsAiConsent());
}

// The second link's creation year, 10000, makes its record unusable, but the rest of the file is
// still imported. One link is sent, and the summary adds the file's one lost record to the one the
// scripted answer reports, giving 2.
TEST_F(LinksExportImportControllerTest, ASignedInImportCountsTheRecordsTheFileCouldNotGive) {
    signIn();
    const QByteArray farFuture =
        R"({"schema_version":"1.0","exported_at":"2025-01-01T00:00:00Z",)"
        R"("app_type":"mobile","app_version":"1.0.0","workspaces":[],"links":[)"
        R"({"url":"https://a.example/","title":"A","created_at":"2025-01-01T00:00:00Z",)"
        R"("updated_at":"2025-01-01T00:00:00Z"},)"
        R"({"url":"https://b.example/","title":"B","created_at":"+10000-01-01T00:00:00Z",)"
        R"("updated_at":"2025-01-01T00:00:00Z"}]})";
    controller->setImportFilePath(writeFile(QStringLiteral("far.json"), farFuture));
    const auto summary = qmtest::runTask(controller->runImport());
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->skipped(), 1 + 1) << "the server's skipped link and the one left out of the file";
    ASSERT_EQ(repository.signedInCalls.size(), 1);
    EXPECT_EQ(
        repository.signedInCalls[0].source.exportDocument->value(QStringLiteral("links")).toArray().size(),
        1);
}

// A run in flight blocks both another import and an export. They return empty at once, change no
// state, make no second repository call and never open the save dialog.
TEST_F(LinksExportImportControllerTest, RunInProgressShowsItsPhaseAndIgnoresASecondRun) {
    signIn();
    controller->setImportUrl(QStringLiteral("https://example.com/a.json"));
    repository.gate.closed = true;
    // Drops the change announced by setting the URL, so the later phase comparison covers this run
    // alone.
    states.clear();
    // The task starts running at the call and not when it is awaited, so it is already held at the
    // gate and the importing phase can be checked on the next line.
    auto running = controller->runImport();
    EXPECT_EQ(controller->state().phase, LinksExportImportPhase::importing);

    const auto statesBefore = states.size();
    EXPECT_FALSE(qmtest::runTask(controller->runImport()).has_value());
    EXPECT_FALSE(qmtest::runTask(controller->exportToSaveDialog(&platform)).has_value());
    EXPECT_EQ(states.size(), statesBefore);
    EXPECT_EQ(repository.signedInCalls.size(), 1);
    EXPECT_TRUE(platform.suggestedName.isEmpty());

    repository.gate.open();
    EXPECT_TRUE(qmtest::runTask(std::move(running)).has_value());
    EXPECT_EQ(phasesOf(states), (QList{LinksExportImportPhase::importing, LinksExportImportPhase::done}));

    // A failed run can be followed by a new one.
    repository.failure = std::make_exception_ptr(QuillmereApiException(QStringLiteral("Rate limited")));
    EXPECT_THROW(qmtest::runTask(controller->runImport()), QuillmereApiException);
    EXPECT_FALSE(controller->state().errorMessage.value_or(QString()).isEmpty());
    EXPECT_FALSE(controller->state().errorMessage.value_or(QString()).contains(QStringLiteral("Exception")))
        << controller->state().errorMessage.value_or(QString()).toStdString();
    repository.failure = nullptr;
    // The new run succeeds from the failed phase without any reset, and its success clears the old
    // message.
    EXPECT_TRUE(qmtest::runTask(controller->runImport()).has_value());
    EXPECT_EQ(controller->state().phase, LinksExportImportPhase::done);
    EXPECT_FALSE(controller->state().errorMessage.has_value());
}

// The controller is disposed of while the call waits, and only then is the gate opened. The late
// result is dropped: the caller gets no summary, the phase stays at importing and the imported
// callback is not called.
TEST_F(LinksExportImportControllerTest, DisposedControllerWritesNoLateState) {
    signIn();
    controller->setImportUrl(QStringLiteral("https://example.com/a.json"));
    repository.gate.closed = true;
    auto running = controller->runImport();
    controller->dispose();
    repository.gate.open();
    EXPECT_FALSE(qmtest::runTask(std::move(running)).has_value());
    EXPECT_EQ(controller->state().phase, LinksExportImportPhase::importing);
    EXPECT_EQ(importedCallbacks, 0);
}

// Four links cover both reasons for leaving one out. Two belong to a signed-in user and are not
// the guest's to export; of the guest's own two, the private one is held back because
// includePrivate was not set. Only the public guest link remains.
TEST_F(LinksExportImportControllerTest, GuestExportLeavesOutUserAndPrivateLinks) {
    links.seed(link(QStringLiteral("pub"), QStringLiteral("https://pub.example/")));
    links.seed(link(QStringLiteral("priv"), QStringLiteral("https://priv.example/"), true));
    LinkEntity::Fields guestOwned = link(QStringLiteral("g"), QStringLiteral("https://g.example/")).fields();
    guestOwned.userId = kGuestUserId;
    links.seed(LinkEntity(guestOwned));
    LinkEntity::Fields guestPrivate =
        link(QStringLiteral("gp"), QStringLiteral("https://gp.example/"), true).fields();
    guestPrivate.userId = kGuestUserId;
    links.seed(LinkEntity(guestPrivate));

    const QString path = qmtest::tempRoot() + QStringLiteral("/out.json");
    qmtest::runTask(controller->exportToFile(path));
    const LinksExportDocument document = readExport(path);
    EXPECT_FALSE(document.userId().has_value());
    EXPECT_FALSE(document.username().has_value());
    ASSERT_EQ(document.links().size(), 1);
    EXPECT_EQ(document.links()[0].url(), QStringLiteral("https://g.example/"));
    EXPECT_EQ(document.applicationVersion(), QStringLiteral("1.4.57"));
    EXPECT_EQ(controller->state().lastExportPath, path);
    // The stamped name comes from the clock and is recorded even though the caller chose a
    // different path, out.json.
    EXPECT_EQ(controller->state().lastExportFileName,
              QStringLiteral("quillmere-links-export-20260304T050607Z.json"));
    EXPECT_EQ(phasesOf(states), (QList{LinksExportImportPhase::exporting, LinksExportImportPhase::done}));
}

// The workspaces are seeded before signing in, so they are there when the lists load for the user.
// The personal one is exported as My Links whatever name its row holds, here Mine.
TEST_F(LinksExportImportControllerTest, SignedInExportNamesUserAndWorkspaces) {
    workspaces.seedWorkspace(
        workspace(QStringLiteral("personal-row"), WorkspaceEntity::kPersonalKind, QStringLiteral("Mine")));
    workspaces.seedWorkspace(workspace(kTeam, WorkspaceEntity::kTeamKind, QStringLiteral("Research")));
    workspaces.seedWorkspace(workspace(QStringLiteral("team-2"), WorkspaceEntity::kTeamKind, std::nullopt));
    signIn();
    links.seed(link(QStringLiteral("priv"), QStringLiteral("https://priv.example/"), true));
    // Without this the only seeded link, which is private, would be missing from the export and
    // the count of one would fail.
    controller->setIncludePrivate(true);

    // The user name falls back step by step: display name, then e-mail address, then nothing. The
    // user id is written in all three cases.
    const struct {
        std::optional<QString> displayName;
        std::optional<QString> email;
        std::optional<QString> username;
    } cases[] = {
        {QStringLiteral("Ada"), QStringLiteral("ada@example.com"), QStringLiteral("Ada")},
        {std::nullopt, QStringLiteral("ada@example.com"), QStringLiteral("ada@example.com")},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        profile = UserEntity({.id = kUser, .email = c.email, .displayName = c.displayName});
        const QString path = qmtest::tempRoot() + QStringLiteral("/out.json");
        qmtest::runTask(controller->exportToFile(path));
        const LinksExportDocument document = readExport(path);
        EXPECT_EQ(document.userId(), kUser);
        EXPECT_EQ(document.username(), c.username);
        EXPECT_EQ(document.links().size(), 1);
        QStringList refs;
        for (const auto& ref : document.workspaces())
            refs.append(ref.id() + u'=' + ref.name());
        // Personal first, then the teams in the lists' order (a team without a name goes by its id).
        EXPECT_EQ(refs, (QStringList{QStringLiteral("personal-row=My Links"), QStringLiteral("team-2=team-2"),
                                     kTeam + QStringLiteral("=Research")}));
    }
    EXPECT_TRUE(controller->showsWorkspaceSelector());
    EXPECT_EQ(controller->importWorkspaceOptions().size(), 3);
}

// A lookup that throws must not stop the export; a zero version is written in its place. This
// controller is given no other options, which is enough for exporting to a file.
TEST_F(LinksExportImportControllerTest, FailingVersionLookupWritesZeroVersion) {
    LinksExportImportController other(
        {links, repository, files, user, lists, clock},
        {.appVersion = []() -> QString { throw StorageException(QStringLiteral("no package info")); }});
    const QString path = qmtest::tempRoot() + QStringLiteral("/out.json");
    qmtest::runTask(other.exportToFile(path));
    EXPECT_EQ(readExport(path).applicationVersion(), QStringLiteral("0.0.0"));
}

TEST_F(LinksExportImportControllerTest, SaveDialogGetsTheExportAndTheTemporaryFileIsRemoved) {
    // The tests run as a guest here, so the link needs the guest as its owner or the export would
    // be empty.
    links.seed(LinkEntity([] {
        auto f = link(QStringLiteral("g"), QStringLiteral("https://g.example/")).fields();
        f.userId = kGuestUserId;
        return f;
    }()));
    const struct {
        const char* name;
        bool saveFails;
        bool saved; // false: the user cancelled the dialog
    } cases[] = {{"saved", false, true}, {"cancelled", false, false}, {"save fails", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh platform drops what the previous case recorded. It also loses its settings, so
        // the folder and the failure flag have to be set again.
        platform = RecordingSavePlatform();
        platform.tempDir = tempDir;
        platform.fail = c.saveFails;
        if (c.saveFails) {
            EXPECT_THROW(qmtest::runTask(controller->exportToSaveDialog(&platform)), StorageException);
        } else {
            const auto shown = qmtest::runTask(controller->exportToSaveDialog(&platform));
            EXPECT_EQ(shown, QStringLiteral("quillmere-links-export-20260304T050607Z.json"));
        }
        EXPECT_EQ(platform.suggestedName, QStringLiteral("quillmere-links-export-20260304T050607Z.json"));
        // While the dialog was open the export waited in the temporary folder; afterwards it is gone.
        EXPECT_EQ(platform.tempFilesSeen, QStringList{platform.suggestedName});
        EXPECT_TRUE(QDir(tempDir).entryList(QDir::Files).isEmpty());
        if (!c.saveFails) {
            // Decoded from the bytes handed to the dialog, which do not depend on the temporary
            // file that is already gone.
            EXPECT_EQ(LinksExportCodec::decodeJson(platform.savedBytes).links().size(), 1);
        }
    }
}

// Here the write fails and not the dialog: the file is on disk when the error is thrown. The
// controller must remove it, record the error and never get as far as offering a name to the
// dialog.
TEST_F(LinksExportImportControllerTest, FailedExportRecordsTheErrorAndLeavesNoTemporaryFile) {
    files.failAfterWrite = true;
    EXPECT_THROW(qmtest::runTask(controller->exportToSaveDialog(&platform)), StorageException);
    EXPECT_EQ(controller->state().phase, LinksExportImportPhase::failed);
    EXPECT_FALSE(controller->state().errorMessage.value_or(QString()).isEmpty());
    EXPECT_FALSE(controller->state().errorMessage.value_or(QString()).contains(QStringLiteral("Exception")))
        << controller->state().errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(platform.suggestedName.isEmpty());
    EXPECT_TRUE(QDir(tempDir).entryList(QDir::Files).isEmpty());
}

// A team exists in the repository, yet a guest is offered a single workspace under the guest id,
// and with nothing to choose from the selector stays hidden.
TEST_F(LinksExportImportControllerTest, GuestSeesOnlyItsOwnWorkspace) {
    workspaces.seedWorkspace(workspace(kTeam, WorkspaceEntity::kTeamKind, QStringLiteral("Research")));
    EXPECT_FALSE(controller->showsWorkspaceSelector());
    const auto options = controller->importWorkspaceOptions();
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0].id(), kGuestUserId);
}

} // namespace

#include "links_export_import_controller_test.moc"
