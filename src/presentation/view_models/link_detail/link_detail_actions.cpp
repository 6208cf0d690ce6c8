// The detail page's actions: back, retry, edit, share, favourite, open (the web address, the picture or the
// document, each only when it may be opened), delete and re-process with their dialogs, the translation
// toggle, the more menu, and the addresses inside the page.
#include "presentation/view_models/link_detail/link_detail_view_model.h"

#include "core/utils/app_logger.h"
#include "core/utils/link_share_subject.h"
#include "core/utils/media_file_resolver.h"
#include "core/utils/web_url_policy.h"
#include "domain/entities/link_entity.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/base/navigator.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/link_delete_flow.h"
#include "presentation/helpers/link_share_launcher.h"
#include "presentation/helpers/prompter_link_share_ui.h"
#include "presentation/state/detail_translation.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/state/link_state_family.h"
#include "presentation/view_models/link_detail/link_detail_page_helpers.h"
#include "presentation/view_models/link_detail/media_file_check.h"

#include <QFileInfo>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace qm {

using link_detail::logTag;
using link_detail::texts;
using link_detail::trimmedOr;

namespace {

// Copies the fields a share needs into a plain value. The entity in share() is a local that is
// gone when share() returns, while the share itself goes on as a coroutine, so the coroutine must
// own its data.
LinkShareSubject shareSubjectOf(const LinkEntity& link) {
    LinkShareSubject subject;
    subject.id = link.id();
    subject.title = link.title();
    subject.url = link.url();
    subject.sourceType = link.sourceType();
    subject.localMediaPath = link.localMediaPath();
    subject.contentSummary = link.contentSummary();
    subject.description = link.description();
    subject.rawInfo = link.rawInformation();
    for (const ExtractedUrlEntity& entry : link.extractedUrls())
        subject.extractedUrls.append({entry.url(), entry.description()});
    return subject;
}

} // namespace

// Returns at once: the result of invalidate() is dropped, so nothing here waits for the new load.
void LinkDetailViewModel::retry() {
    (void)m_deps.state->detail().invalidate();
}

// Also the last step of a successful delete in deleteLinkFlow. Without a navigator the page simply
// stays.
void LinkDetailViewModel::goBack() {
    if (m_deps.navigator)
        m_deps.navigator->pop();
}

void LinkDetailViewModel::edit() {
    if (!m_deps.navigator)
        return;
    // The id has to stay a single path segment: an id "a/b" becomes "a%2Fb", so its slash cannot
    // split the route. The encoded bytes are plain ASCII, so reading them as Latin-1 loses
    // nothing.
    m_deps.navigator->push(u"/link/"_s + QString::fromLatin1(QUrl::toPercentEncoding(m_linkId)) + u"/edit"_s);
}

void LinkDetailViewModel::share() {
    // Takes the stored link, not the shown one, so what is shared does not depend on whether the
    // translation is on.
    const std::optional<LinkEntity> link = storedLink();
    if (!link || !m_deps.sharer)
        return;
    // The page is the parent, so this object goes with the page if the share is still running when
    // it closes.
    auto* ui = new PrompterLinkShareUi(prompter(), this);
    LinkShareSubject subject = shareSubjectOf(*link);
    LinkOutboundSharer* sharer = m_deps.sharer;
    // The task captures a guarded pointer, a copy of the subject and the sharer, but not the page,
    // so it can finish after the page is gone. Captures live in the lambda object and not in the
    // coroutine frame, so that object has to outlive the task.
    runAction(logTag(), [ui = QPointer<LinkShareUi>(ui), subject, sharer]() -> QCoro::Task<void> {
        co_await launchLinkShare(ui, subject, sharer);
        // The pointer is null by now if the page took the object with it. Otherwise it is released
        // here, or each share would leave one more object behind until the page closes.
        if (ui)
            ui->deleteLater();
    }, [](const QString&) { return texts().linkShareFailed(); });
}

void LinkDetailViewModel::toggleFavorite() {
    m_deps.state->toggleFavorite();
}

// Refusals that openFlow expects are worded inside it. The callback here ignores the error's own
// text and gives one fixed sentence.
void LinkDetailViewModel::open() {
    runAction(logTag(), [this] { return openFlow(); },
              [](const QString&) { return texts().snackbarCouldNotOpenLink(); });
}

// Branches on the detected mode of the stored link. In each branch nothing to open ends quietly,
// while a target that was checked and then could not be opened is told in a snack bar. A new mode
// needs its own check before anything is handed to the platform.
QCoro::Task<void> LinkDetailViewModel::openFlow() {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        co_return;
    switch (detectMode(*link)) {
    case Mode::Link: {
        const QString address = link->url().value_or(QString());
        // Only an address that parses as a web address reaches the system. Anything else ends here
        // without a notice.
        if (!tryParseWebUrl(address))
            co_return;
        if (!platform().openWebUrl(address))
            prompter().showSnackBar(wordedNotice([] { return texts().snackbarCouldNotOpenLink(); }));
        co_return;
    }
    case Mode::Image: {
        // A missing, an empty and a blank path all come out as "", so one test covers the three.
        const QString stored = trimmedOr(link->localMediaPath());
        if (stored.isEmpty())
            co_return;
        MediaFileResolver resolver(m_deps.documentsDir);
        const std::optional<ResolvedMedia> media = co_await shown(resolver.resolve(stored));
        // The resolved path is not enough: the file must also pass inspection against the
        // application's own file roots and as an image. The test of media comes first because the
        // rest dereferences it.
        const bool ok =
            media && inspectMediaFile(media->filePath(), platform().ownFileRoots(), MediaKind::image) ==
                         MediaFileCheck::ok;
        // The order matters: when ok is false the right side is not evaluated, so an unresolved or
        // rejected file is neither dereferenced nor opened. All these failures share one notice.
        if (!ok || !platform().openLocalFile(media->filePath()))
            prompter().showSnackBar(wordedNotice([] { return texts().snackbarCouldNotOpenImage(); }));
        co_return;
    }
    case Mode::Document: {
        const QString stored = trimmedOr(link->localMediaPath());
        if (stored.isEmpty())
            co_return;
        LocalFileService files(m_deps.documentsDir);
        const std::optional<QString> path = co_await shown(files.getDocumentPath(stored));
        // The same gate as for a picture, but the file has to pass as a document.
        const bool ok =
            path && inspectMediaFile(*path, platform().ownFileRoots(), MediaKind::document) == MediaFileCheck::ok;
        // Documents tell two failures apart. No path or a failed inspection is worded as a missing
        // file and stops here; past this point the file is known to be there, so a refusal can
        // only concern opening it, and showNoOpener may offer its folder.
        if (!ok) {
            prompter().showSnackBar(wordedNotice([] { return texts().detailDocumentMissingFile(); }));
            co_return;
        }
        if (!platform().openLocalFile(*path))
            showNoOpener(*path);
        co_return;
    }
    }
}

namespace {

// Nothing could show the folder: where the file lies stays said until the person closes the notice, and the
// path can be copied to go there another way.
void showFileIsHere(const QString& file, PlatformActions& platformActions, Prompter& prompts) {
    // The path is captured by value because the notice and its button outlive this call.
    SnackBarMessage notice = wordedNotice([file] { return texts().detailFolderUnavailable(file); });
    notice.wordAction = [] { return texts().detailCopyFilePath(); };
    // The label is made by calling wordAction, so the text shown first and the function that words
    // it again cannot differ.
    notice.actionLabel = notice.wordAction();
    notice.action = [platformActions = &platformActions, file] { platformActions->copyText(file); };
    PromptHost::showUntilClosedThrough(std::move(notice), prompts);
}

} // namespace

// The file is there and only a program to open it is missing: say so, and offer its folder. The offer may
// be taken after the page has closed; the prompter and platform actions live as long as the application.
void LinkDetailViewModel::showNoOpener(const QString& path) {
    // Both are fetched now so that the button's action captures these pointers and a copy of the
    // path instead of the page, which may be gone when it is pressed.
    PlatformActions* platformActions = &platform();
    Prompter* prompts = &prompter();
    SnackBarMessage message;
    // The message carries its text twice: as the words for now and, in word, as the function that
    // yields them again. The action label and wordAction are paired the same way, so a change to
    // one needs the same change to the other.
    message.text = texts().detailDocumentNoOpener();
    message.isError = true;
    message.word = [] { return texts().detailDocumentNoOpener(); };
    message.actionLabel = texts().detailShowInFolder();
    message.wordAction = [] { return texts().detailShowInFolder(); };
    message.action = [platformActions, prompts, path] {
        // Second fallback: only when the folder cannot be shown either does the person get the
        // path itself, with symbolic links and ".." resolved.
        if (!platformActions->showFileInFolder(path))
            showFileIsHere(QFileInfo(path).canonicalFilePath(), *platformActions, *prompts);
    };
    prompter().showSnackBar(std::move(message));
}

void LinkDetailViewModel::deleteLink() {
    runAction(logTag(), [this] { return deleteLinkFlow(); },
              [](const QString&) { return texts().snackbarCouldNotDeleteLink(); });
}

// Handles two outcomes. A deleted link closes the page, since there is nothing left to show; a
// failed delete is told and the page stays. With any other outcome nothing happens.
QCoro::Task<void> LinkDetailViewModel::deleteLinkFlow() {
    // Run only once the question is answered and this page is still shown: the open question holds nothing.
    QCoro::Task<LinkDeleteOutcome> deleting = confirmAndDeleteLink(
        this, &prompter(), &platform(), [this] { return m_deps.state->actions().deleteLink(); });
    const LinkDeleteOutcome outcome = co_await std::move(deleting);
    if (outcome == LinkDeleteOutcome::deleted)
        goBack();
    else if (outcome == LinkDeleteOutcome::failed)
        prompter().showSnackBar(wordedNotice([] { return texts().snackbarCouldNotDeleteLink(); }));
}

void LinkDetailViewModel::toggleTranslation() {
    runAction(logTag(), [this] { return toggleTranslationFlow(); },
              [](const QString&) { return texts().detailTranslateFailed(); });
}

// Hands the stored link to toggle(), so the original text is the input even while a translation is
// on screen. Ordinary failures are caught here, so they are logged with their cause while the
// person sees a plain sentence.
QCoro::Task<void> LinkDetailViewModel::toggleTranslationFlow() {
    const std::optional<LinkEntity> link = storedLink();
    if (!link)
        co_return;
    try {
        co_await shown(m_deps.state->translation().toggle(*link, contentLocale()));
    } catch (const ViewGone&) {
        // Passed on before the general handler could take it: a page that has gone is not a failed
        // translation, and there is no page left to tell.
        throw;
    } catch (const std::exception& error) {
        AppLogger::error(u"Translation failed: "_s + QString::fromUtf8(error.what()), logTag());
        prompter().showSnackBar(wordedNotice([] { return texts().detailTranslateFailed(); }));
    }
}

void LinkDetailViewModel::reProcess() {
    runAction(logTag(), [this] { return reProcessFlow(); },
              [](const QString&) { return texts().detailReProcessFailed(); });
}

// Three steps in a fixed order: the question, the AI consent, the queueing. A no at either of the
// first two ends quietly, and consent is asked for only after the person has confirmed. Only the
// last step reports, whether it worked or not.
QCoro::Task<void> LinkDetailViewModel::reProcessFlow() {
    ConfirmRequest request = wordedConfirm([](ConfirmRequest& r) {
        // The same catalogue entry words the confirm button and the entry in showMoreMenu, so
        // changing it changes all three.
        r.title = texts().duplicateDialogReprocess();
        r.message = texts().dialogReProcessContent();
        r.confirmLabel = texts().duplicateDialogReprocess();
        r.cancelLabel = texts().teamSettingsDissolveProgressCancel();
    });
    const bool confirmed = co_await shown(prompter().confirm(std::move(request)));
    if (!confirmed)
        co_return;
    // Without a way to ask for consent it counts as not given, and nothing is queued.
    if (!m_deps.ensureAiConsent)
        co_return;
    const bool consent = co_await shown(m_deps.ensureAiConsent());
    if (!consent)
        co_return;
    const bool queued = co_await shown(m_deps.state->actions().reProcess());
    // The result is captured by value because the words may be asked for after this coroutine has
    // ended.
    prompter().showSnackBar(wordedNotice(
        [queued] { return queued ? texts().detailReProcessSuccess() : texts().detailReProcessFailed(); }));
}

// The conditions for the two entries are those of hasMenu(). Add or change an entry in both
// places, or the page offers a menu that does not open or hides one that would.
void LinkDetailViewModel::showMoreMenu(qreal x, qreal y) {
    QList<AdaptiveMenuItem> items;
    // The menu can still be open when the page goes; the entries then find a null pointer and do
    // nothing.
    QPointer<LinkDetailViewModel> self(this);
    if (!url().isEmpty())
        items.append(wordedMenuItem([] { return texts().detailCopyLinkAddress(); }, u"content_copy"_s,
                                    [self] {
                                        if (self)
                                            self->copyUrl();
                                    }));
    if (canReProcess())
        items.append(wordedMenuItem([] { return texts().duplicateDialogReprocess(); }, u"refresh"_s,
                                    [self] {
                                        if (self)
                                            self->reProcess();
                                    }));
    if (items.isEmpty())
        return;
    prompter().showContextMenu(items, QPointF(x, y));
}

// Reads the address again when called, since the link may have changed after the menu was built.
void LinkDetailViewModel::copyUrl() {
    const QString address = url();
    if (!address.isEmpty())
        platform().copyText(address);
}

// The index counts the link's own list of addresses as stored now. It is checked against the
// present size because the link may have changed since the page drew its rows.
void LinkDetailViewModel::openExtractedUrl(int index) {
    const std::optional<LinkEntity> link = storedLink();
    if (!link || index < 0 || index >= link->extractedUrls().size())
        return;
    const QString address = link->extractedUrls().at(index).url();
    // A web address is opened, and a refusal is told without copying anything. Whatever is not a
    // web address, such as the text of a contact, goes to the clipboard instead, with a notice.
    if (tryParseWebUrl(address)) {
        if (!platform().openWebUrl(address))
            prompter().showSnackBar(wordedNotice([] { return texts().snackbarCouldNotOpenLink(); }));
        return;
    }
    platform().copyText(address);
    prompter().showSnackBar(wordedNotice([] { return texts().devDiagCopied(); }));
}

void LinkDetailViewModel::openContentLink(const QString& address) {
    // An address that is no web address is ignored; a launch the system refuses is told.
    if (tryParseWebUrl(address) && !platform().openWebUrl(address))
        prompter().showSnackBar(wordedNotice([] { return texts().snackbarCouldNotOpenLink(); }));
}

} // namespace qm
