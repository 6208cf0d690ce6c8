/*
 * Drives the export and import screen on top of a controller that holds the run's phase, options,
 * source and summary; the view model itself keeps only what the page needs besides, such as the
 * typed URL and the second card's file. An invokable starts a coroutine through runAction, which
 * calls the controller and reports the outcome as a snack bar. Changes come back through the
 * controller's signal and are passed on as stateChanged, on which the page reads the properties
 * again. An import may pause for AI consent: the run then returns without a summary, and
 * askAiConsent() carries it to its end.
 */
#include "presentation/view_models/settings/links_export_import_view_model.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/utils/app_logger.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/ai_consent_dialog.h"
#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/helpers/system_share.h"
#include "presentation/helpers/user_error_text.h"

#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace qm {

namespace {

const QString kTag = QStringLiteral("LinksExportImport");
const QStringList kJsonFilter{QStringLiteral("JSON (*.json)")};

const AppLocalizations& messages() {
    return L10n::instance().current();
}

QString lastPathComponent(const QString& path) {
    return QFileInfo(path).fileName();
}

// The save dialog of the platform actions as the controller's save step: the user picks where the export
// goes and the bytes are written there in one step (never half a file). Remembers what happened.
class SaveDialogStep final : public OutboundSharePlatform {
public:
    explicit SaveDialogStep(PlatformActions& platform) : m_platform(platform) {}

    // Sharing is not offered by this step: both arguments are ignored and saving is the one way
    // out.
    QCoro::Task<ShareSheetResult> shareFiles(QList<SharedFile>, QString) override {
        co_return ShareSheetResult::unavailable;
    }
    // Returning without a path chosen leaves savedPath empty, which is how exportNow() tells a
    // cancelled dialog from a written file.
    QCoro::Task<void> saveFile(QByteArray bytes, QString suggestedName) override {
        const std::optional<QString> target =
            co_await m_platform.pickSaveFile(messages().linksExportButton(), suggestedName, kJsonFilter);
        if (!target || target->isEmpty())
            co_return;
        // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed
        // open, a short write or a failed commit throws, and a file already at the target keeps
        // its old content. savedPath is set after that, so it names only a file that was fully
        // written.
        QSaveFile file(*target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw StorageException(QStringLiteral("Could not save the file to ") + *target);
        savedPath = *target;
    }

    std::optional<QString> savedPath;

private:
    PlatformActions& m_platform;
};

} // namespace

LinksExportImportViewModel::LinksExportImportViewModel(Prompter& prompter, PlatformActions& platform,
                                                       LinksExportImportController& controller,
                                                       std::function<bool()> isGuest, QObject* parent,
                                                       std::function<QCoro::Task<bool>()> askConsent)
    : ViewModel(prompter, platform, parent), m_controller(controller), m_isGuest(std::move(isGuest)),
      m_askConsent(std::move(askConsent)) {
    // A summary that was already there when the screen opened is not announced again.
    m_hadSummary = m_controller.state().summary.has_value();
    connect(&m_controller, &LinksExportImportController::changed, this,
            &LinksExportImportViewModel::onControllerChanged);
    // The controller asks by signal, so the question runs as an action of its own, apart from the
    // import call that caused it.
    connect(&m_controller, &LinksExportImportController::aiConsentRequested, this, [this] {
        runAction(kTag, [this]() -> QCoro::Task<void> { co_await askAiConsent(); }, {});
    });
    // The texts are worded each time they are read, so after a change of language it is enough to
    // have the page read them again.
    connect(&L10n::instance(), &L10n::catalogChanged, this, &LinksExportImportViewModel::stateChanged);
}

LinksExportImportViewModel::~LinksExportImportViewModel() = default;

// Announces a summary only on the step from none to some. For the sequence none, some, some, the
// dialog is requested once, at the second notice; the third only refreshes the page. m_hadSummary
// falls back to false only when a notice arrives without a summary, and until then no further
// summary counts as new.
void LinksExportImportViewModel::onControllerChanged() {
    const bool hasSummary = m_controller.state().summary.has_value();
    const bool arrived = hasSummary && !m_hadSummary;
    m_hadSummary = hasSummary;
    if (arrived && !m_summaryOpen) {
        m_summaryOpen = true;
        // The state goes out before the request, so that summaryOpen and the lines are already
        // current when the page opens the dialog.
        Q_EMIT stateChanged();
        Q_EMIT summaryDialogRequested();
        return;
    }
    Q_EMIT stateChanged();
}

// A second call does nothing, so the page may report the closing more than once. The flag drops
// before the controller is told, so a notice sent from within clearSummary() already finds the
// dialog closed.
void LinksExportImportViewModel::closeSummary() {
    if (!m_summaryOpen)
        return;
    m_summaryOpen = false;
    m_controller.clearSummary();
    Q_EMIT stateChanged();
}

// The order of the lines is fixed: imported, skipped, got content, AI processed. Without a summary
// the list is empty.
QStringList LinksExportImportViewModel::summaryLines() const {
    const std::optional<LinksImportSummary>& summary = m_controller.state().summary;
    if (!summary)
        return {};
    return {messages().linksImportSummaryImported(summary->imported()),
            messages().linksImportSummarySkipped(summary->skipped()),
            messages().linksImportSummaryGotContent(summary->gotContent()),
            messages().linksImportSummaryAiProcessed(summary->aiProcessed())};
}

QString LinksExportImportViewModel::importFileText() const {
    const std::optional<QString>& path = m_controller.state().importFilePath;
    if (!path || path->isEmpty())
        return QString();
    return messages().linksImportFileSelected(lastPathComponent(*path));
}

QString LinksExportImportViewModel::otherFileText() const {
    return m_otherFile ? messages().linksImportFileSelected(lastPathComponent(*m_otherFile)) : QString();
}

// Judges the source held by the controller, not m_urlText; setUrlText() keeps the two in step. A
// busy run is not considered here, unlike in canImportOther(), so importNow() checks for it
// itself.
bool LinksExportImportViewModel::canImport() const {
    const LinksExportImportState& state = m_controller.state();
    if (fileMode())
        return state.importFilePath && !state.importFilePath->isEmpty();
    return state.importUrl && !state.importUrl->trimmed().isEmpty();
}

// Labels keep the order of importWorkspaceOptions(), because chooseWorkspace() takes a row of this
// list as an index into those options. A shared workspace whose name is missing or blank is shown
// by its id, so that no row is empty.
QStringList LinksExportImportViewModel::workspaceLabels() const {
    QStringList labels;
    for (const WorkspaceEntity& workspace : m_controller.importWorkspaceOptions()) {
        if (workspace.isPersonal())
            labels.append(messages().workspaceMyLinks());
        else
            labels.append(workspace.name().value_or(QString()).trimmed().isEmpty() ? workspace.id()
                                                                                  : *workspace.name());
    }
    return labels;
}

// Without a target, or with one that is no longer among the options, row 0 is shown; -1 means
// there is nothing to choose. chooseWorkspace() stores the personal workspace as no target, so
// showing it again relies on it being the first option.
int LinksExportImportViewModel::workspaceIndex() const {
    const QList<WorkspaceEntity> options = m_controller.importWorkspaceOptions();
    const std::optional<QString>& target = m_controller.state().targetWorkspaceId;
    if (target) {
        for (int i = 0; i < options.size(); ++i) {
            if (options.at(i).id() == *target)
                return i;
        }
    }
    return options.isEmpty() ? -1 : 0;
}

QString LinksExportImportViewModel::busyText() const {
    switch (m_controller.state().phase) {
    case LinksExportImportPhase::exporting:
        return messages().linksExportImportBusyExporting();
    case LinksExportImportPhase::importing:
        return messages().linksExportImportBusyImporting();
    default:
        return QString();
    }
}

// Both conditions are needed: a message still present in another phase is not shown.
QString LinksExportImportViewModel::errorLine() const {
    const LinksExportImportState& state = m_controller.state();
    if (state.phase != LinksExportImportPhase::failed || !state.errorMessage)
        return QString();
    return *state.errorMessage;
}

// --- Export ---------------------------------------------------------------------------------------------

void LinksExportImportViewModel::exportLinks() {
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await exportNow(); }, {});
}

QCoro::Task<void> LinksExportImportViewModel::exportNow() {
    if (isRunBusy())
        co_return;
    // Lives in this coroutine's frame while the controller works with a pointer to it, and is read
    // after the wait to learn where the file went.
    SaveDialogStep dialog(platform());
    try {
        // The controller writes the export to its private temporary folder and removes it afterwards.
        const std::optional<QString> name = co_await shown(m_controller.exportToSaveDialog(&dialog));
        if (!name)
            co_return; // ignored while another run is busy
        // A cancelled dialog saved nothing, so nothing is reported as saved.
        if (!dialog.savedPath)
            co_return;
        prompter().showSnackBar(wordedNotice(
            [file = lastPathComponent(*dialog.savedPath)] { return messages().linksExportSuccess(file); }));
    } catch (const ViewGone&) {
        // Goes on to the caller: the catch below would otherwise report a closed screen as a
        // failed export.
        throw;
    } catch (...) {
        // Taken while the exception is being handled, because the notice words it later, outside
        // this block.
        const std::exception_ptr error = std::current_exception();
        AppLogger::error(QStringLiteral("Export failed"), kTag, {error, {}, {}, {}});
        // The state's message is this failure's sentence: worded here, it follows a change of language.
        prompter().showSnackBar(wordedNotice(
            [reason = userErrorWording(error)] { return messages().linksExportFailed(reason()); }, true));
    }
}

void LinksExportImportViewModel::setIncludePrivate(bool on) {
    if (isRunBusy())
        return;
    runAction(kTag, [this, on]() -> QCoro::Task<void> { co_await confirmIncludePrivate(on); }, {});
}

// Switching off takes effect at once; switching on first needs a confirmed warning. Until then the
// controller's flag stays as it was.
QCoro::Task<void> LinksExportImportViewModel::confirmIncludePrivate(bool on) {
    if (!on) {
        m_controller.setIncludePrivate(false);
        co_return;
    }
    ConfirmRequest request = wordedConfirm([](ConfirmRequest& r) {
        r.title = messages().linksExportPrivateWarningTitle();
        r.message = messages().linksExportPrivateWarningBody();
        r.confirmLabel = messages().linksExportPrivateWarningConfirm();
        r.cancelLabel = messages().teamSettingsDissolveProgressCancel();
    });
    const bool confirmed = co_await shown(prompter().confirm(request));
    // A refusal changes nothing in the controller, so the signal is sent by hand to make the page
    // read includePrivate again.
    if (confirmed)
        m_controller.setIncludePrivate(true);
    else
        Q_EMIT stateChanged(); // the box goes back to unticked
}

// --- Import ---------------------------------------------------------------------------------------------

void LinksExportImportViewModel::setProcessPrivate(bool on) {
    if (isRunBusy())
        return;
    m_controller.setProcessPrivate(on);
}

// A guest stays in file mode, as fileMode() reports true for guests whatever m_fileMode holds.
// Switching leaves the controller's source alone; canImport() and importNow() look at the one that
// fits the mode.
void LinksExportImportViewModel::setFileMode(bool file) {
    if (isRunBusy() || isGuest() || m_fileMode == file)
        return;
    m_fileMode = file;
    Q_EMIT stateChanged();
}

void LinksExportImportViewModel::setUrlText(const QString& text) {
    if (isRunBusy())
        return;
    // The field keeps the text exactly as typed, spaces included, so that it is not rewritten
    // under the cursor. The controller gets the trimmed form, and blank text clears its source.
    m_urlText = text;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        m_controller.clearImportSource();
    else
        m_controller.setImportUrl(trimmed);
    Q_EMIT stateChanged();
}

// Shared by both file cards. A cancelled dialog and an empty path both come back as none, so
// callers have a single case to check.
QCoro::Task<std::optional<QString>> LinksExportImportViewModel::pickJsonFile() {
    const std::optional<QString> path =
        co_await shown(platform().pickOpenFile(messages().linksImportPickFile(), kJsonFilter));
    if (!path || path->isEmpty())
        co_return std::nullopt;
    co_return path;
}

void LinksExportImportViewModel::pickImportFile() {
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await pickImportFileNow(); }, {});
}

QCoro::Task<void> LinksExportImportViewModel::pickImportFileNow() {
    if (isRunBusy())
        co_return;
    const std::optional<QString> path = co_await pickJsonFile();
    if (!path)
        co_return;
    // Choosing a file for the first card replaces every other choice: the typed URL and the second
    // card's file are dropped, and the card switches to file mode.
    m_urlText.clear();
    m_fileMode = true;
    m_otherFile.reset();
    m_controller.setImportFilePath(*path);
    Q_EMIT stateChanged();
}

void LinksExportImportViewModel::runImport() {
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await importNow(); }, {});
}

QCoro::Task<void> LinksExportImportViewModel::importNow() {
    if (isRunBusy())
        co_return;
    if (fileMode()) {
        const std::optional<QString> path = m_controller.state().importFilePath;
        if (!path || path->isEmpty())
            co_return;
        m_controller.setImportFilePath(*path);
    } else {
        const QString url = m_urlText.trimmed();
        if (url.isEmpty())
            co_return;
        // Stored again right before the run, because a run of the second card may have put its
        // file into the controller since the URL was typed.
        m_controller.setImportUrl(url);
    }
    // Set before the run starts, as the consent question may come up during it and askAiConsent()
    // reads this flag to know which card it belongs to.
    m_runOfOtherFile = false;
    co_await runImportOrReport();
}

// True only when a summary came back. False covers a failure, already reported here, as well as a
// run that was ignored or is waiting for consent, so a caller must not take it for an error.
QCoro::Task<bool> LinksExportImportViewModel::runImportOrReport() {
    std::optional<LinksImportSummary> summary;
    try {
        summary = co_await shown(m_controller.runImport());
    } catch (const ViewGone&) {
        throw;
    } catch (...) {
        reportImportFailure(prompter(), std::current_exception());
        co_return false;
    }
    // None: ignored while another run is busy, or waiting for the consent question (its answer runs it).
    co_return summary.has_value();
}

// Static, with the prompter passed in, because askAiConsent() may need it after the view model is
// gone. The error is kept as a wording function, which the notice calls each time it needs its
// text.
void LinksExportImportViewModel::reportImportFailure(Prompter& prompts, const std::exception_ptr& error) {
    AppLogger::error(QStringLiteral("Import failed"), kTag, {error, {}, {}, {}});
    // The state's message is this failure's sentence: worded here, it follows a change of language.
    prompts.showSnackBar(wordedNotice(
        [reason = userErrorWording(error)] { return messages().linksImportFailed(reason()); }, true));
}

void LinksExportImportViewModel::pickOtherImportFile() {
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await pickOtherImportFileNow(); }, {});
}

QCoro::Task<void> LinksExportImportViewModel::pickOtherImportFileNow() {
    if (isRunBusy())
        co_return;
    const std::optional<QString> path = co_await pickJsonFile();
    if (!path)
        co_return;
    // Kept in the view model only. The controller is told when the run starts, so picking a file
    // here leaves the first card's source in place.
    m_otherFile = path;
    Q_EMIT stateChanged();
}

void LinksExportImportViewModel::runOtherImport() {
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await importOtherNow(); }, {});
}

QCoro::Task<void> LinksExportImportViewModel::importOtherNow() {
    // Also guarantees that m_otherFile holds a value, which the dereference below depends on.
    if (!canImportOther())
        co_return;
    m_controller.setImportFilePath(*m_otherFile);
    // Set before the wait: if the run stops for consent, askAiConsent() needs it to forget the
    // file after the import.
    m_runOfOtherFile = true;
    // Only a run that really imported forgets the file (not a failed one); one that waits for consent
    // forgets it once it has imported after the answer.
    if (co_await runImportOrReport())
        forgetOtherFile();
}

void LinksExportImportViewModel::forgetOtherFile() {
    m_otherFile.reset();
    Q_EMIT stateChanged();
}

// Rows outside the options are ignored, including the -1 that workspaceIndex() gives for an empty
// list. The personal workspace is stored as no target rather than by its id.
void LinksExportImportViewModel::chooseWorkspace(int index) {
    const QList<WorkspaceEntity> options = m_controller.importWorkspaceOptions();
    if (isRunBusy() || index < 0 || index >= options.size())
        return;
    const WorkspaceEntity& workspace = options.at(index);
    m_controller.setTargetWorkspaceId(workspace.isPersonal() ? std::nullopt
                                                             : std::optional<QString>(workspace.id()));
}

QCoro::Task<void> LinksExportImportViewModel::askAiConsent() {
    // Answered even when the screen closed meanwhile, so this object is used after a wait only while it is
    // still there. The prompter and the controller live as long as the application.
    QPointer<LinksExportImportViewModel> self(this);
    // From here to the first wait, everything needed later is copied into locals. Members must not
    // be touched afterwards except through self, which turns null when the view model is
    // destroyed.
    LinksExportImportController* controller = &m_controller;
    Prompter* prompts = &prompter();
    const std::function<QCoro::Task<bool>()> ask = m_askConsent;
    // Holds on to which card asked, since m_runOfOtherFile belongs to the object and would be
    // overwritten by the next run.
    const bool otherFile = m_runOfOtherFile;
    bool granted = false;
    if (ask) {
        granted = co_await ask();
    } else {
        const ConfirmRequest request = aiConsentRequest(m_controller.state().processPrivate);
        // Awaited directly, not through shown() as elsewhere, so that a closed screen does not cut
        // off the answer on its way to the controller.
        granted = co_await prompts->confirm(request);
    }
    // Read before the answer is handed over, because it describes the controller at that moment.
    // It keeps the declined notice from appearing when no import was waiting.
    const bool waited = controller->awaitsAiConsent();
    // The run that waited ends as one that needed no question: its failure is told, and the second card's
    // file goes once it is imported.
    std::optional<LinksImportSummary> summary;
    try {
        // A granted answer may run the import within this call, so both its summary and its
        // failure arrive here rather than in runImportOrReport().
        summary = co_await controller->answerAiConsent(granted);
    } catch (...) {
        reportImportFailure(*prompts, std::current_exception());
        co_return;
    }
    // The question offers processing or nothing: declined, the import does not run, and the person is told
    // why rather than left with a button that seemingly did nothing.
    if (!granted && waited)
        prompts->showSnackBar(wordedNotice([] { return messages().linksImportConsentDeclined(); }));
    // All three must hold: the import gave a summary, it was the second card's run, and the view
    // model still exists. Otherwise the chosen file stays for another try.
    if (summary && otherFile && self)
        self->forgetOtherFile();
}

} // namespace qm
