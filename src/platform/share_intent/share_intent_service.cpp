/*
 * Runs shared content from raw record to one published outcome. The listener passes records to
 * processSharedFile, which parses them; processParsedData then measures, hashes and branches to
 * emitPrefill or storeDirectly. saveFromPrefill is a second way in, for a bare URL, and joins the
 * direct path at the same m_createLink. Outcomes leave through emitResult, which falls silent once
 * dispose has run. These are coroutines that may outlive the service, so a method that touches
 * members after a wait first tests a QPointer to itself.
 */
#include "platform/share_intent/share_intent_service.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/content_hash_generator.h"
#include "core/utils/page_title_fetcher.h"
#include "domain/repositories/link_repository.h"
#include "domain/usecases/create_link_from_share.h"
#include "platform/share_intent/share_data_parser.h"
#include "platform/share_intent/share_intent_diag.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace qm {

namespace {

// Also the message for an image that could not be copied and for a blank URL in saveFromPrefill;
// documents have their own text below.
const QString kCouldNotProcess = QStringLiteral("Could not process shared content");
const QString kCouldNotSaveDocument = QStringLiteral("Could not save shared document");
// Last resort for a title, when neither the share, a host nor a file name gives one.
const QString kSharedContent = QStringLiteral("Shared content");

void log(const QString& message) {
    AppLogger::log(message, ShareIntentDiag::kTag);
}

void logError(const QString& message, std::exception_ptr error = {}) {
    AppLogger::error(message, ShareIntentDiag::kTag, {error, {}, {}, {}});
}

// "a/b/photo.png" gives "photo.png", and a path without a slash comes back whole. split yields at
// least one part, so constLast is valid even for an empty path; a trailing slash gives an empty
// name.
QString lastPathPart(const QString& path) {
    return path.split(QLatin1Char('/')).constLast();
}

// The host as people read it (IDN hosts decoded), or empty.
QString hostOf(const std::optional<QString>& url) {
    if (!url)
        return {};
    // Strict parsing turns a malformed address into an empty result instead of a repaired guess.
    // Text without a scheme, such as "example.org/a", parses as a relative path and has no host
    // either, so callers must be ready to fall back.
    const QUrl parsed(url->trimmed(), QUrl::StrictMode);
    return parsed.isValid() ? parsed.host() : QString();
}

// Makes a missing text and one of only white space the same case, so callers test a single
// condition.
std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text) {
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The kind as text, used for the stored request, the prefill outcome and the question to
// initialIsPrivateFor. URLs, video links and plain text share the default value.
QString sourceTypeFor(SharedContentType kind) {
    switch (kind) {
    case SharedContentType::documentPdf:
        return QStringLiteral("document_pdf");
    case SharedContentType::documentText:
        return QStringLiteral("document_text");
    case SharedContentType::documentMarkdown:
        return QStringLiteral("document_markdown");
    case SharedContentType::image:
        return QStringLiteral("image");
    default:
        return QStringLiteral("share_intent");
    }
}

// An exception_ptr reveals its type only by being thrown again, hence the local rethrow. The
// pointer must not be null. Callers use the answer to absorb storage failures and let everything
// else travel on.
bool isFileSystemFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const StorageException&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

ShareIntentService::ShareIntentService(LinkRepository& links, LocalFileService files,
                                       std::unique_ptr<ShareIntentSource> source, Callbacks callbacks,
                                       Clock& clock, ShareIntentListener::Timings timings, QObject* parent)
    : QObject(parent), m_links(links), m_files(std::move(files)), m_callbacks(std::move(callbacks)),
      m_clock(clock) {
    // Without a push callback each push answers false, so CreateLinkFromShare can be given a
    // callable function in either case.
    auto push = m_callbacks.pushToRemote ? m_callbacks.pushToRemote
                                         : [](QString) -> QCoro::Task<bool> { co_return false; };
    // Shared ownership lets a running coroutine hold its own reference, so the object survives the
    // service being destroyed in the middle of a call.
    m_createLink =
        std::make_shared<CreateLinkFromShare>(m_links, std::move(push), m_callbacks.onEntryCreated, clock);
    // The lambdas capture this, which holds because the service owns the listener. As m_listener
    // is declared after m_callbacks and m_createLink, it is also destroyed before them; keep that
    // order in the header.
    m_listener = std::make_unique<ShareIntentListener>(
        std::move(source), [this](ShareProcessingResult r) { emitResult(std::move(r)); },
        [this](SharedMediaRecord record) { return processSharedFile(std::move(record)); },
        m_callbacks.waitUntilReady ? m_callbacks.waitUntilReady : []() -> QCoro::Task<void> { co_return; },
        clock, std::move(timings));
}

ShareIntentService::~ShareIntentService() = default;

void ShareIntentService::initialize() {
    m_listener->initialize();
}

// Work already under way is not cancelled: the service still exists, so the QPointer tests pass
// and a link may still be stored. Only its outcome is no longer published.
void ShareIntentService::dispose() {
    m_listener->dispose();
    m_disposed = true;
}

void ShareIntentService::emitResult(ShareProcessingResult result) {
    if (!m_disposed)
        Q_EMIT this->result(result);
}

QCoro::Task<void> ShareIntentService::processSharedFile(SharedMediaRecord record) {
    // Dumped before parsing, so that a payload the parser skips can still be traced in the log.
    ShareIntentDiag::log(QStringLiteral("RAW SHARE INTENT DATA"), ShareDataParser::buildRawDump(record));
    const ParseResult parsed = ShareDataParser::parse(record);
    if (const auto* skipped = std::get_if<ParseSkipped>(&parsed)) {
        // Only the unsupported reason has its own outcome; whatever else made the parser skip the
        // record is published as empty.
        emitResult(skipped->reason == ParseSkipReason::unsupported
                       ? ShareProcessingResult(ShareUnsupportedType{})
                       : ShareProcessingResult(ShareEmpty{}));
        log(QStringLiteral("Skipped share payload: ") + toString(skipped->reason));
        co_return;
    }
    const ParsedShareData data = std::get<ParsedShareData>(parsed);
    log(QStringLiteral("Parse success: contentType=") + toString(data.contentType) +
        QStringLiteral(", url=") + ShareIntentDiag::clip(data.url) + QStringLiteral(", title=\"") +
        ShareIntentDiag::clip(data.title, 60) + QStringLiteral("\", description=\"") +
        ShareIntentDiag::clip(data.description, 60) + QLatin1Char('"'));
    co_await processParsedData(data);
}

QCoro::Task<void> ShareIntentService::processParsedData(ParsedShareData data) {
    // Becomes null when the service is destroyed during a wait. Test it after each co_await before
    // touching a member or calling a member function.
    QPointer<ShareIntentService> self(this);
    if (data.filePath) {
        // The size test comes first, so a refused file is neither hashed nor copied.
        const auto tooLarge = co_await oversizedBytes(*data.filePath, isDocumentKind(data.contentType));
        if (!self)
            co_return;
        if (tooLarge) {
            emitResult(ShareTooLarge{*tooLarge});
            co_return;
        }
    }
    // Computed before the branch because both ways need it: the editor path for its own duplicate
    // test, the direct path as part of the store request.
    const std::optional<QString> hash = co_await contentHash(data);
    if (!self)
        co_return;

    // The editor is asked for only when it would have something to show: text always qualifies, a
    // link needs a URL that is not blank, and other kinds need a file path. Anything else is
    // stored directly even if the user prefers the editor.
    bool prefill = false;
    if (m_callbacks.prefersPrefillDialog && m_callbacks.prefersPrefillDialog()) {
        switch (data.contentType) {
        case SharedContentType::text:
            prefill = true;
            break;
        case SharedContentType::url:
        case SharedContentType::videoLink:
            prefill = nonEmptyTrimmed(data.url).has_value();
            break;
        default:
            prefill = nonEmptyTrimmed(data.filePath).has_value();
            break;
        }
    }
    if (!prefill) {
        co_await storeDirectly(data, hash);
        co_return;
    }
    // Done before emitPrefill, so a duplicate file is never copied. The direct path has no such
    // step, since there CreateLinkFromShare reports the duplicate.
    const std::optional<LinkEntity> existing = co_await findExistingByHash(hash);
    if (!self)
        co_return;
    if (existing) {
        emitResult(ShareDuplicate{existing->id(), existing->title(), data.url});
        co_return;
    }
    co_await emitPrefill(data);
}

// Returns the size only when it is over the limit. An empty answer means either that the file fits
// or that its size could not be read, and in both cases processing goes on.
QCoro::Task<std::optional<qint64>> ShareIntentService::oversizedBytes(QString path, bool document) {
    const qint64 limit = document ? kDocumentMaxBytes : kOtherMaxBytes;
    try {
        const qint64 size = co_await m_files.getAbsoluteFileSize(path);
        // A file of exactly the limit passes. At 12,000,000 bytes a document stays under
        // 26,214,400 and goes on, while an image exceeds 10,485,760 and its size is returned.
        if (size > limit) {
            log(QStringLiteral("Shared file too large: ") + QString::number(size) +
                QStringLiteral(" bytes (max ") + QString::number(limit) + QLatin1Char(')'));
            co_return size;
        }
    } catch (...) {
        // Only a storage failure is tolerated here; any other exception goes up to the caller.
        if (!isFileSystemFailure(std::current_exception()))
            throw;
        logError(QStringLiteral("Could not check shared file size"), std::current_exception());
    }
    co_return std::nullopt;
}

// The URL takes precedence when a share has both a URL and a file, and a share with neither has no
// hash. The parameter is a reference held across a wait, so the caller must keep the object alive
// until this completes, as processParsedData does by awaiting it at once.
QCoro::Task<std::optional<QString>> ShareIntentService::contentHash(const ParsedShareData& data) {
    if (data.url) {
        const auto hash = ContentHashGenerator::hashUrl(*data.url);
        log(QStringLiteral("URL content hash: ") + hash.value_or(QStringLiteral("null")));
        co_return hash;
    }
    if (data.filePath) {
        const QString path = *data.filePath;
        const auto hash = co_await ContentHashGenerator::hashFile(path);
        log(QStringLiteral("File content hash: ") + hash.value_or(QStringLiteral("null")));
        co_return hash;
    }
    co_return std::nullopt;
}

// Looks within the current user and workspace, both asked for at the moment of the call. No hash
// means no match.
QCoro::Task<std::optional<LinkEntity>> ShareIntentService::findExistingByHash(std::optional<QString> hash) {
    if (!hash)
        co_return std::nullopt;
    try {
        const QString userId = m_callbacks.currentUserId();
        const std::optional<QString> workspaceId = m_callbacks.resolveWorkspaceId();
        auto found = co_await m_links.findByContentHash(*hash, userId, workspaceId);
        if (found)
            log(QStringLiteral("Duplicate found by hash: ") + found->id() + QStringLiteral(" (") +
                found->title() + QLatin1Char(')'));
        co_return found;
    } catch (...) {
        // A failed lookup counts as "no duplicate", so a store error at this point does not keep
        // the editor from opening.
        logError(QStringLiteral("Hash duplicate check failed (non-fatal)"), std::current_exception());
        co_return std::nullopt;
    }
}

// Copies the file and returns where it was stored, or nothing on a storage failure, which both
// callers turn into a ShareError. A document is saved under its own file name; for an image only
// the source path is passed.
QCoro::Task<std::optional<QString>> ShareIntentService::saveLocally(QString path, bool document) {
    try {
        if (document)
            co_return co_await m_files.saveDocument(path, lastPathPart(path));
        const QFileInfo info(path);
        // A size of -1 in the log stands for a source file that does not exist.
        log(QStringLiteral("Saving image: source=") + path + QStringLiteral(", exists=") +
            (info.exists() ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", size=") +
            QString::number(info.exists() ? info.size() : -1) + QStringLiteral(" bytes"));
        const QString stored = co_await m_files.saveImage(path);
        log(QStringLiteral("Image saved → relativePath=\"") + stored + QLatin1Char('"'));
        co_return stored;
    } catch (...) {
        if (!isFileSystemFailure(std::current_exception()))
            throw;
        logError(document ? QStringLiteral("Document save failed") : QStringLiteral("Image save failed"),
                 std::current_exception());
        co_return std::nullopt;
    }
}

// Clean-up must not hide the real outcome: every failure is logged and swallowed, so the caller
// can still publish its duplicate or rethrow the first exception. An empty path means nothing was
// copied.
QCoro::Task<void> ShareIntentService::removeCopy(std::optional<QString> storedPath) {
    if (!storedPath)
        co_return;
    try {
        co_await m_files.deleteFile(*storedPath);
    } catch (...) {
        logError(QStringLiteral("Could not remove unused copy ") + *storedPath, std::current_exception());
    }
}

// Builds the editor's starting values by kind. Links get a title in any case: their own, else the
// host, else the shared-content text. Only file kinds have to wait for a copy.
QCoro::Task<void> ShareIntentService::emitPrefill(ParsedShareData data) {
    QPointer<ShareIntentService> self(this);
    switch (data.contentType) {
    case SharedContentType::url:
    case SharedContentType::videoLink: {
        const QString url = data.url.value_or(QString()).trimmed();
        QString title = data.title.value_or(QString()).trimmed();
        if (title.isEmpty())
            title = hostOf(url);
        if (title.isEmpty())
            title = kSharedContent;
        log(QStringLiteral("emit ShareOpenPrefillDialog url=") + ShareIntentDiag::clip(url) +
            QStringLiteral(" title=") + ShareIntentDiag::clip(title, 60));
        emitResult(ShareOpenPrefillDialog{url, title, nonEmptyTrimmed(data.description), std::nullopt,
                                          std::nullopt});
        co_return;
    }
    // No fallback title here: a blank one is handed on as absent.
    case SharedContentType::text:
        emitResult(ShareOpenPrefillDialog{std::nullopt, nonEmptyTrimmed(data.title),
                                          nonEmptyTrimmed(data.description), std::nullopt, std::nullopt});
        co_return;
    default:
        break;
    }
    // Only file kinds get this far, and processParsedData has already made sure that their path is
    // not blank, so filePath can be dereferenced.
    const bool document = isDocumentKind(data.contentType);
    const auto stored = co_await saveLocally(*data.filePath, document);
    if (!self)
        co_return;
    if (!stored) {
        emitResult(ShareError{document ? kCouldNotSaveDocument : kCouldNotProcess});
        co_return;
    }
    // A document goes straight to its file name, because fallbackTitle would prefer the host of a
    // URL if the share carried one.
    std::optional<QString> title = nonEmptyTrimmed(data.title);
    if (!title)
        title = document ? lastPathPart(*data.filePath) : fallbackTitle(data);
    // The last value is the name the file had when shared, taken from the source path and not from
    // the stored copy.
    emitResult(ShareOpenPrefillDialog{std::nullopt, title, nonEmptyTrimmed(data.description), stored,
                                      sourceTypeFor(data.contentType), lastPathPart(*data.filePath)});
}

// Copies the file, settles the title, waits for the privacy defaults and then creates the link.
// The copy has to come first because the request carries its stored path; this is why a later
// duplicate or failure must remove it again.
QCoro::Task<void> ShareIntentService::storeDirectly(ParsedShareData data, std::optional<QString> hash) {
    QPointer<ShareIntentService> self(this);
    const QString sourceType = sourceTypeFor(data.contentType);
    std::optional<QString> stored;
    // Only images and documents are copied. For any other kind stored remains empty, and the
    // request goes out without a media path or file name.
    if (data.filePath && (data.contentType == SharedContentType::image || isDocumentKind(data.contentType))) {
        const bool document = data.contentType != SharedContentType::image;
        if (document)
            log(QStringLiteral("Document share — saving: ") + *data.filePath);
        else
            log(QStringLiteral("Image size OK — saving locally…"));
        stored = co_await saveLocally(*data.filePath, document);
        if (!self)
            co_return;
        if (!stored) {
            if (!document)
                logError(QStringLiteral("Image save returned null"));
            emitResult(ShareError{document ? kCouldNotSaveDocument : kCouldNotProcess});
            co_return;
        }
        log((document ? QStringLiteral("Document saved to: ") : QStringLiteral("Image saved to: ")) +
            *stored);
    }

    QString title = data.title.value_or(QString());
    if (title.isEmpty())
        title = hostOf(data.url);
    if (title.isEmpty())
        title = fallbackTitle(data);
    const QString description = data.description.value_or(QString()).trimmed();
    log(QStringLiteral("Built description (") + QString::number(description.size()) +
        QStringLiteral(" chars)"));

    CreateLinkFromShareRequest request;
    request.userId = m_callbacks.currentUserId();
    request.workspaceId = m_callbacks.resolveWorkspaceId();
    request.url = data.url;
    request.title = title;
    request.description = description;
    request.sourceType = sourceType;
    request.localMediaPath = stored;
    // stored is set only in the branch that has checked filePath, so the dereference is valid.
    if (stored)
        request.originalFileName = lastPathPart(*data.filePath);
    request.contentHash = hash;
    // Must finish before initialIsPrivateFor is asked, or the answer might not yet reflect the
    // user's own choice.
    if (m_callbacks.waitForPrivacyDefaults) {
        co_await m_callbacks.waitForPrivacyDefaults();
        if (!self)
            co_return;
    }
    // Without the callback the link is not private.
    request.isPrivate = m_callbacks.initialIsPrivateFor && m_callbacks.initialIsPrivateFor(sourceType);

    auto createLink = m_createLink; // outlives this service while the call runs
    CreateLinkFromShareResult outcome;
    // co_await is not allowed inside a catch handler, so the exception is kept here and the
    // clean-up that has to wait runs after the try block.
    std::exception_ptr failure;
    try {
        outcome = co_await createLink->call(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Remove first, then rethrow: the caller sees the original exception, as removeCopy lets
        // none of its own out. No member is used after this wait, so it needs no test of self.
        co_await removeCopy(stored);
        std::rethrow_exception(failure);
    }
    if (const auto* duplicate = std::get_if<CreateLinkDuplicate>(&outcome)) {
        log(QStringLiteral("Duplicate found by hash: ") + duplicate->existing.id() + QStringLiteral(" (") +
            duplicate->existing.title() + QLatin1Char(')'));
        // The link that already exists does not refer to this new copy, so it would be left over.
        co_await removeCopy(stored);
        if (!self)
            co_return;
        emitResult(ShareDuplicate{duplicate->existing.id(), duplicate->existing.title(), data.url});
        co_return;
    }
    const auto& saved = std::get<CreateLinkSaved>(outcome);
    log(QStringLiteral("Saving link: id=") + saved.linkId + QStringLiteral(", title=\"") + title +
        QStringLiteral("\", url=") + data.url.value_or(QStringLiteral("null")) + QStringLiteral(", hash=") +
        hash.value_or(QStringLiteral("null")));
    log(QStringLiteral("Link saved successfully"));
    emitResult(ShareSaved{title});
}

// Tries the URL's host, then something fitting the kind, then the general text. An image shared as
// "IMG_0042.jpg" becomes "Photo" followed by the local date and time to the minute, which tells
// several such images apart.
QString ShareIntentService::fallbackTitle(const ParsedShareData& data) const {
    if (const QString host = hostOf(data.url); !host.isEmpty())
        return host;
    if (data.contentType == SharedContentType::image)
        return sourceLabelFromFilename(data.filePath) + QLatin1Char(' ') +
               m_clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (isDocumentKind(data.contentType) && data.filePath)
        return lastPathPart(*data.filePath);
    return kSharedContent;
}

QString ShareIntentService::sourceLabelFromFilename(const std::optional<QString>& path) {
    if (!path || path->isEmpty())
        return QStringLiteral("Shared image");
    // The first hit wins, so order matters: "Screenshot_WhatsApp.png" is labelled "Screenshot".
    // Keys must be lower case, because they are searched for in the lowered name, at any position.
    static const QList<QPair<QString, QString>> kLabels = {
        {QStringLiteral("screenshot"), QStringLiteral("Screenshot")},
        {QStringLiteral("whatsapp"), QStringLiteral("WhatsApp")},
        {QStringLiteral("instagram"), QStringLiteral("Instagram")},
        {QStringLiteral("facebook"), QStringLiteral("Facebook")},
        {QStringLiteral("telegram"), QStringLiteral("Telegram")},
        {QStringLiteral("signal"), QStringLiteral("Signal")},
        {QStringLiteral("twitter"), QStringLiteral("Twitter")},
        {QStringLiteral("snapchat"), QStringLiteral("Snapchat")},
        {QStringLiteral("messenger"), QStringLiteral("Messenger")},
        {QStringLiteral("viber"), QStringLiteral("Viber")},
        {QStringLiteral("discord"), QStringLiteral("Discord")},
        {QStringLiteral("slack"), QStringLiteral("Slack")},
        {QStringLiteral("reddit"), QStringLiteral("Reddit")},
        {QStringLiteral("pinterest"), QStringLiteral("Pinterest")},
        {QStringLiteral("tiktok"), QStringLiteral("TikTok")},
        {QStringLiteral("img_"), QStringLiteral("Photo")},
        {QStringLiteral("dscn"), QStringLiteral("Photo")},
        {QStringLiteral("dcim"), QStringLiteral("Photo")},
        {QStringLiteral("photo"), QStringLiteral("Photo")},
        {QStringLiteral("camera"), QStringLiteral("Photo")},
    };
    // Only the file name counts; a folder called "DCIM" or "WhatsApp" higher up the path has no
    // effect.
    const QString name = lastPathPart(*path);
    const QString lower = name.toLower();
    for (const auto& [key, label] : kLabels) {
        if (lower.contains(key))
            return label;
    }
    // Takes the letters at the start if an underscore, hyphen, white space or digit follows.
    // "holiday_01.jpg" gives "Holiday", but "beach.jpg" does not match, since a dot ends the word.
    static const QRegularExpression kLeadingWord(QStringLiteral("^([A-Za-z]+)[_\\-\\s\\d]"));
    const auto match = kLeadingWord.match(name);
    // Words of one or two letters say too little for a label: "ab_1.png" ends as "Shared image".
    // The match ran on the name as written, so "myTrip 3.png" keeps its inner capital and becomes
    // "MyTrip".
    if (match.hasMatch() && match.capturedLength(1) >= 3) {
        QString word = match.captured(1);
        word[0] = word[0].toUpper();
        return word;
    }
    return QStringLiteral("Shared image");
}

// Stores a bare URL with no file involved, so there is no copy to clean up, and exceptions simply
// reach the caller. A blank URL ends in an error outcome before anything is fetched.
QCoro::Task<void> ShareIntentService::saveFromPrefill(SharePrefillSaveRequest request) {
    QPointer<ShareIntentService> self(this);
    const QString url = request.url.trimmed();
    log(QStringLiteral("saveFromPrefill url=") + ShareIntentDiag::clip(url) + QStringLiteral(" sourceType=") +
        request.sourceType + QStringLiteral(" private=") +
        (request.isPrivate ? QStringLiteral("true") : QStringLiteral("false")));
    if (url.isEmpty()) {
        emitResult(ShareError{kCouldNotProcess});
        co_return;
    }
    // The same hash function as for shared URLs, so an address taken from the clipboard can be
    // recognised as one that was shared earlier.
    const std::optional<QString> hash = ContentHashGenerator::hashUrl(url);
    // A local copy keeps the function object, and whatever it captured, alive while the fetch is
    // suspended, even if the service is destroyed meanwhile.
    auto fetch = m_callbacks.fetchPageTitle;
    const std::optional<QString> fetched =
        fetch ? co_await fetch(url) : co_await fetchWebPageTitle(std::optional<QString>(url));
    if (!self)
        co_return;
    // A page without a usable title does not stop the save: the host takes its place, then the
    // shared-content text.
    QString title = fetched.value_or(QString()).trimmed();
    if (title.isEmpty())
        title = hostOf(url);
    if (title.isEmpty())
        title = kSharedContent;

    // Workspace and privacy come from the request here, not from the callbacks that storeDirectly
    // asks; only the user is looked up, and that after the fetch.
    CreateLinkFromShareRequest create;
    create.userId = m_callbacks.currentUserId();
    create.workspaceId = request.workspaceId;
    create.url = url;
    create.title = title;
    create.sourceType = QStringLiteral("clipboard");
    create.contentHash = hash;
    create.isPrivate = request.isPrivate;
    // Holds the object through the call, as in storeDirectly.
    auto createLink = m_createLink;
    const CreateLinkFromShareResult outcome = co_await createLink->call(create);
    if (!self)
        co_return;
    if (const auto* duplicate = std::get_if<CreateLinkDuplicate>(&outcome)) {
        emitResult(ShareDuplicate{duplicate->existing.id(), duplicate->existing.title(), url});
        co_return;
    }
    log(QStringLiteral("Prefill save: id=") + std::get<CreateLinkSaved>(outcome).linkId +
        QStringLiteral(", title=\"") + title + QStringLiteral("\", url=") + url +
        QStringLiteral(", private=") +
        (request.isPrivate ? QStringLiteral("true") : QStringLiteral("false")));
    emitResult(ShareSaved{title});
}

} // namespace qm
