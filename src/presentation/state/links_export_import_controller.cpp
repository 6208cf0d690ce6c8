/*
 * Exports and imports a user's links as coroutines that share one state value. A run refuses to
 * start while another is busy, sets a busy phase, awaits the repository or file service, and ends
 * in done or failed through setState, the one place that replaces m_state and emits changed. Runs
 * work on copies of what they need and check that the controller is still there before touching it
 * after a wait. A signed-in import without AI consent stops before the busy phase and starts again
 * through answerAiConsent. exportToSaveDialog wraps the plain export with a temporary file.
 */
#include "presentation/state/links_export_import_controller.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/uri_reference.h"
#include "data/export/links_export_builder.h"
#include "data/export/links_export_codec.h"
#include "data/export/links_export_file_io.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/links_export_workspace_ref.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/links_export_import_repository.h"
#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/state/workspace_scope.h"
#include "presentation/helpers/user_error_text.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/language_follow.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <utility>

namespace qm {

namespace {

const QString kTag = QStringLiteral("LinksExportImport");

// What the section shows for a failure.
QString describe(const std::exception_ptr& error) {
    return userErrorText(error);
}

// The refusals of a source are the person's to act on: worded in the interface language, they reach the
// screen as they stand.
const AppLocalizations& texts() {
    return L10n::instance().current();
}

// Throws StorageException when the file cannot be opened, which lets exportToSaveDialog remove its
// temporary file before the error travels on.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageException(QStringLiteral("Cannot read export file: ") + file.errorString());
    return file.readAll();
}

} // namespace

LinksExportImportController::LinksExportImportController(Services services, Options options, QObject* parent)
    : QObject(parent), m_services(services), m_options(std::move(options)) {
    followLanguage(this, [this] {
        // Only a failure whose exception was kept can be worded again; in other phases the
        // language change emits nothing from here.
        if (m_state.phase != LinksExportImportPhase::failed || !m_failure)
            return;
        LinksExportImportState failed = m_state;
        failed.errorMessage = describe(m_failure);
        // The phase is still failed, so setState keeps m_failure and the next language change can
        // word it once more.
        setState(std::move(failed));
    });
}

LinksExportImportController::~LinksExportImportController() = default;

void LinksExportImportController::setState(LinksExportImportState state) {
    // The stored exception belongs to the failed phase: a state with any other phase drops it.
    if (state.phase != LinksExportImportPhase::failed)
        m_failure = nullptr;
    m_state = std::move(state);
    // Emitted after the state is replaced, so a slot that reads state() sees the new values.
    Q_EMIT changed();
}

void LinksExportImportController::recordFailure(const std::exception_ptr& error) {
    // Starts from the state as it is now, not as it was when the run began, so choices changed
    // during the run survive its failure. Rethrowing is left to the caller's catch block.
    LinksExportImportState failed = m_state;
    failed.phase = LinksExportImportPhase::failed;
    failed.errorMessage = describe(error);
    setState(std::move(failed));
    m_failure = error;
}

QString LinksExportImportController::suggestedExportFileName() const {
    // Reads the clock on every call, so later calls give other names. exportToSaveDialog therefore
    // calls it once and uses the result for both the temporary file and the dialog.
    return LinksExportFileIoBase::standardFileName(m_services.clock.now());
}

QCoro::Task<void> LinksExportImportController::exportToFile(QString path) {
    co_await runExport(std::move(path));
}

// True only once the file is written and the done state is set. False means the run was refused as
// busy, or the controller was destroyed or disposed during a wait; in that last case even a
// failure ends as false. Other failures are recorded and rethrown.
QCoro::Task<bool> LinksExportImportController::runExport(QString path) {
    if (m_state.isBusy())
        co_return false;
    // Turns null when the controller is destroyed during a co_await. It must be tested before
    // m_disposed, which is itself a member and cannot be read once the object is gone.
    QPointer<LinksExportImportController> self(this);
    LinksExportImportState exporting = m_state;
    exporting.phase = LinksExportImportPhase::exporting;
    exporting.errorMessage.reset();
    exporting.summary.reset();
    setState(std::move(exporting));

    // The copy lives in the coroutine frame, so the services stay reachable after a wait without
    // going through this. It holds references: the objects behind them must outlive the run.
    const Services services = m_services;
    const CurrentUser& user = services.user;
    // Read once, before the first wait: the link query, the workspace references and the
    // document's user id all use this one value.
    const QString userId = user.idOrGuest();
    const bool guest = user.isGuest();
    try {
        const LinkListScope everyWorkspace;
        LinkListWatch watch = services.links.watchAllLinks(userId, everyWorkspace);
        // One list is taken from the watch, so the export is a snapshot: links changed after this
        // point are not in it.
        const QList<LinkEntity> links = co_await firstValue(std::move(watch));
        if (!self || m_disposed)
            co_return false;
        LinksExportBuilder::Input input;
        input.appType = LinksExportAppType::mobile;
        input.appVersion = resolveAppVersion();
        input.exportedAt = services.clock.now().toUTC();
        // Read after the wait for the links, so a switch flipped while they were loading still
        // counts for this export.
        input.includePrivate = m_state.includePrivate;
        input.links = links;
        input.workspaces = workspaceRefsForExport(userId);
        if (!guest) {
            input.userId = userId;
            const std::optional<UserEntity> profile =
                m_options.profile ? m_options.profile() : std::optional<UserEntity>();
            // The display name wins, then the email, else the username stays unset: an empty
            // display name with a known email gives the email. A guest's export carries neither
            // user id nor username.
            if (profile && profile->displayName() && !profile->displayName()->isEmpty())
                input.username = profile->displayName();
            else if (profile && profile->email() && !profile->email()->isEmpty())
                input.username = profile->email();
        }
        const QDateTime exportedAt = input.exportedAt;
        LinksExportDocument document = LinksExportBuilder::build(input);
        // Both counts are taken here because the document is moved into writeFile and must not be
        // read afterwards.
        const qsizetype count = document.links().size();
        const int skipped = document.skippedLinks();
        co_await services.files.writeFile(path, std::move(document));
        if (!self || m_disposed)
            co_return false;
        LinksExportImportState done = m_state;
        done.phase = LinksExportImportPhase::done;
        done.lastExportPath = path;
        // Derived from the time stamped into the document, not from path, which the caller may
        // have chosen freely.
        done.lastExportFileName = LinksExportFileIoBase::standardFileName(exportedAt);
        setState(std::move(done));
        AppLogger::log(QStringLiteral("Export wrote %1 links → %2").arg(count).arg(path), kTag);
        if (skipped > 0)
            AppLogger::log(QStringLiteral("Export left out %1 link(s) with a date outside the years 0-9999")
                               .arg(skipped),
                           kTag);
    } catch (...) {
        if (!self || m_disposed)
            co_return false;
        recordFailure(std::current_exception());
        throw;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>>
LinksExportImportController::exportToSaveDialog(OutboundSharePlatform* platform) {
    const QString name = suggestedExportFileName();
    const QString dir = m_options.tempDir ? m_options.tempDir() : AppPaths::temporaryDir();
    const QString path = QDir(dir).filePath(name);
    QPointer<LinksExportImportController> self(this);
    bool wrote = false;
    try {
        wrote = co_await runExport(path);
        if (!wrote) {
            // Ignored as busy: the file at this path, if any, belongs to the run in progress. When the
            // controller was disposed meanwhile the file is ours and still goes.
            if (!self || m_disposed)
                QFile::remove(path);
            co_return std::nullopt;
        }
        // The whole file goes into memory, so the dialog works on bytes and the temporary file can
        // be removed as soon as saveFile returns.
        QByteArray bytes = readAll(path);
        co_await platform->saveFile(std::move(bytes), name);
    } catch (...) {
        // Covers a failed export as well as a failed read or save, so a partly written file goes
        // too. Removing a file that was never created just returns false, and the original error
        // still goes on.
        QFile::remove(path);
        throw;
    }
    // The export may hold private links: it stays only where the user saved it.
    QFile::remove(path);
    // With the controller gone there is no state to ask, so the name computed at the start is
    // reported.
    if (!self)
        co_return name;
    co_return m_state.lastExportFileName.value_or(name);
}

QCoro::Task<std::optional<LinksImportSummary>> LinksExportImportController::runImport() {
    if (m_state.isBusy())
        co_return std::nullopt;
    // The server processes the links of a signed-in import: never without the user's consent.
    if (!m_services.user.isGuest() && m_options.aiConsentGranted && !m_options.aiConsentGranted()) {
        AppLogger::log(QStringLiteral("Import waits for AI consent"), kTag);
        // Set before the signal, so a slot that calls answerAiConsent directly finds the import
        // waiting.
        m_awaitingConsent = true;
        Q_EMIT aiConsentRequested();
        co_return std::nullopt;
    }
    QPointer<LinksExportImportController> self(this);
    LinksExportImportState importing = m_state;
    importing.phase = LinksExportImportPhase::importing;
    importing.errorMessage.reset();
    importing.summary.reset();
    setState(std::move(importing));

    std::optional<LinksImportSummary> summary;
    try {
        summary = co_await importConfiguredSource();
        if (!self || m_disposed)
            co_return std::nullopt;
        LinksExportImportState done = m_state;
        done.phase = LinksExportImportPhase::done;
        done.summary = summary;
        setState(std::move(done));
        // Called once the done state is set, so a callback that reads the state finds the summary
        // there.
        if (m_options.onImported)
            m_options.onImported();
        AppLogger::log(QStringLiteral("Import done imported=%1 skipped=%2 gotContent=%3 aiProcessed=%4")
                           .arg(summary->imported())
                           .arg(summary->skipped())
                           .arg(summary->gotContent())
                           .arg(summary->aiProcessed()),
                       kTag);
    } catch (...) {
        if (!self || m_disposed)
            co_return std::nullopt;
        recordFailure(std::current_exception());
        throw;
    }
    co_return summary;
}

QCoro::Task<std::optional<LinksImportSummary>> LinksExportImportController::answerAiConsent(bool granted) {
    // The exchange uses up the request, whatever the answer: a second answer finds false and
    // imports nothing.
    if (!std::exchange(m_awaitingConsent, false))
        co_return std::nullopt;
    if (!granted) {
        AppLogger::log(QStringLiteral("Import cancelled: AI consent declined"), kTag);
        co_return std::nullopt;
    }
    // Has to come before runImport, which asks aiConsentGranted again. If that still says no, the
    // import goes back to waiting and the request is emitted anew.
    if (m_options.grantAiConsent)
        m_options.grantAiConsent();
    co_return co_await runImport();
}

QCoro::Task<LinksImportSummary> LinksExportImportController::importConfiguredSource() {
    // State, services and user id are copied before the first wait and no member is used after it.
    // The run therefore keeps the source and target it started with when the setters are called
    // meanwhile, and can finish even if the controller is destroyed.
    const LinksExportImportState state = m_state;
    const Services services = m_services;
    const QString userId = services.user.idOrGuest();
    const bool guest = services.user.isGuest();
    // No chosen workspace means the personal one, which is addressed by the user's own id.
    const QString target = state.targetWorkspaceId.value_or(userId);
    switch (state.importSourceKind) {
    case LinksImportSourceKind::url: {
        const QString url = state.importUrl.value_or(QString()).trimmed();
        // The address is checked before the account, so a guest with a malformed address is told
        // about the address first.
        assertHttpsImportUrl(url);
        if (guest)
            throw ValidationException(catalogueMessage(&AppLocalizations::linksImportUrlNeedsAccount));
        SignedInImportSource source;
        source.sourceUrl = url;
        co_return co_await services.repository.importSignedIn(state.processPrivate, target, source);
    }
    case LinksImportSourceKind::none:
        throw ValidationException(catalogueMessage(&AppLocalizations::linksImportNoSource));
    case LinksImportSourceKind::file:
        break;
    }
    const QString path = state.importFilePath.value_or(QString());
    if (path.isEmpty())
        throw ValidationException(catalogueMessage(&AppLocalizations::linksImportFilePathEmpty));
    LinksExportDocument document = co_await services.files.readFile(path);
    if (guest)
        co_return co_await services.repository.importGuest(std::move(document), target, userId);
    SignedInImportSource source;
    // Encoded from the parsed document instead of sending the file's own bytes, so the server gets
    // what readFile accepted.
    source.exportDocument = LinksExportCodec::encode(document);
    const LinksImportSummary summary =
        co_await services.repository.importSignedIn(state.processPrivate, target, source);
    // The records left out when the file was read never reached the server: they count as skipped.
    LinksImportSummary::Fields fields = summary.fields();
    // If the server skipped 3 links and reading the file left out 2, the summary reports 5.
    fields.skipped += document.skippedLinks();
    co_return LinksImportSummary(fields);
}

void LinksExportImportController::assertHttpsImportUrl(const QString& url) {
    if (url.isEmpty())
        throw ValidationException(catalogueMessage(&AppLocalizations::linksImportUrlEmpty));
    // Expects trimmed text. With a scheme and a host, only https passes, in any letter case, and
    // an http address gets the "not https" message. Text that does not parse, or lacks a scheme or
    // host, gets the "not absolute" message.
    const std::optional<UriReference> uri = UriReference::parse(url);
    if (uri && uri->hasScheme() && !uri->host().isEmpty()) {
        if (uri->scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0)
            return;
        throw ValidationException(catalogueMessage(&AppLocalizations::linksImportUrlNotHttps));
    }
    throw ValidationException(catalogueMessage(&AppLocalizations::linksImportUrlNotAbsolute));
}

QList<LinksExportWorkspaceRef>
LinksExportImportController::workspaceRefsForExport(const QString& userId) const {
    const WorkspaceLists& lists = m_services.workspaces;
    // When the lists hold no personal workspace, an entity made from the user id takes its place,
    // so the export can still name it.
    const std::optional<WorkspaceEntity> personal =
        lists.personal() ? lists.personal() : std::optional<WorkspaceEntity>(personalWorkspaceEntity(userId));
    QList<LinksExportWorkspaceRef> refs;
    for (const WorkspaceEntity& workspace : workspaceDestinationOptions(personal, lists.teams(), userId)) {
        QString name;
        // A fixed name, not a translated one, so the file does not depend on the interface
        // language. A team without a name is listed under its id.
        if (workspace.isPersonal())
            name = QStringLiteral("My Links");
        else
            name = workspace.name().value_or(workspace.id());
        refs.append(LinksExportWorkspaceRef(workspace.id(), name));
    }
    return refs;
}

QString LinksExportImportController::resolveAppVersion() const {
    // Neither an absent lookup nor one that throws may stop an export over its version text.
    try {
        if (m_options.appVersion)
            return m_options.appVersion();
    } catch (...) {
    }
    return QStringLiteral("0.0.0");
}

QList<WorkspaceEntity> LinksExportImportController::importWorkspaceOptions() const {
    const CurrentUser& user = m_services.user;
    const QString userId = user.idOrGuest();
    // A guest's list is built from the id alone, without consulting the workspace lists.
    if (user.isGuest())
        return {personalWorkspaceEntity(userId)};
    return workspaceDestinationOptions(m_services.workspaces.personal(), m_services.workspaces.teams(),
                                       userId);
}

bool LinksExportImportController::showsWorkspaceSelector() const {
    return !m_services.user.isGuest() && !m_services.workspaces.teams().isEmpty();
}

void LinksExportImportController::setImportFilePath(const QString& path) {
    LinksExportImportState next = m_state;
    // File and address exclude each other: choosing one clears the other, so importSourceKind
    // always matches the value that is stored. setImportUrl does the same the other way round.
    next.importSourceKind = LinksImportSourceKind::file;
    next.importFilePath = path;
    next.importUrl.reset();
    next.errorMessage.reset();
    setState(std::move(next));
}

void LinksExportImportController::setImportUrl(const QString& url) {
    LinksExportImportState next = m_state;
    next.importSourceKind = LinksImportSourceKind::url;
    next.importUrl = url.trimmed();
    next.importFilePath.reset();
    next.errorMessage.reset();
    setState(std::move(next));
}

void LinksExportImportController::clearImportSource() {
    LinksExportImportState next = m_state;
    next.importSourceKind = LinksImportSourceKind::none;
    next.importFilePath.reset();
    next.importUrl.reset();
    setState(std::move(next));
}

void LinksExportImportController::setTargetWorkspaceId(const std::optional<QString>& id) {
    LinksExportImportState next = m_state;
    // The personal workspace is stored as none and resolved to the user's id when the import runs.
    // For a user with id u1, both "" and u1 store none, while a team id t7 is kept.
    if (!id || id->isEmpty() || *id == m_services.user.idOrGuest())
        next.targetWorkspaceId.reset();
    else
        next.targetWorkspaceId = id;
    setState(std::move(next));
}

void LinksExportImportController::setIncludePrivate(bool value) {
    LinksExportImportState next = m_state;
    next.includePrivate = value;
    setState(std::move(next));
}

void LinksExportImportController::setProcessPrivate(bool value) {
    LinksExportImportState next = m_state;
    // Reaches signed-in imports only: importGuest is called without it.
    next.processPrivate = value;
    setState(std::move(next));
}

void LinksExportImportController::clearSummary() {
    LinksExportImportState next = m_state;
    // Going back to idle also makes setState drop the stored exception. The path and name of the
    // last export stay.
    next.phase = LinksExportImportPhase::idle;
    next.summary.reset();
    next.errorMessage.reset();
    setState(std::move(next));
}

} // namespace qm
