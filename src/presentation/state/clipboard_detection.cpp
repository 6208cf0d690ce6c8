/*
 * Decides whether the clipboard text is worth offering as a link, document or image, and holds the
 * current offer. A check reads and trims the text, drops what is empty, too long, already offered,
 * plain or one of the application's own sign-in addresses, and records the hash of what remains.
 * The QObject on top then drops links that are already listed or open before it publishes the
 * offer. The recorded hash links the two layers: accepting an offer resets the deduplication,
 * dismissing it does not.
 */
#include "presentation/state/clipboard_detection.h"

#include "core/utils/app_logger.h"
#include "core/utils/content_hash_generator.h"
#include "platform/share_intent/share_data_parser.h"
#include "presentation/base/program_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace qm {

namespace {

const QString kTag = QStringLiteral("ClipboardDetection");

// A text the program put there itself (a sign-in address, an invite link) is no link the person brought:
// it reads as none.
std::optional<QString> readPlatformClipboard() {
    // QGuiApplication::clipboard() needs a GUI application; under a plain core application, or
    // none, the text reads as absent.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isNull())
        return std::nullopt;
    if (ProgramClipboard::holdsOwnCopy(text)) {
        AppLogger::log(QStringLiteral("Clipboard text was copied by the application, ignoring"), kTag);
        return std::nullopt;
    }
    return text;
}

// The port a URL names, or its scheme's usual one.
int portOf(const QUrl& url) {
    if (url.port() != -1)
        return url.port();
    // Lets an https address without a port equal one that names 443. Other schemes without a port
    // give -1 and so match only each other.
    return url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1;
}

bool isAuthorizeAddress(const QUrl& candidate, const QUrl& base) {
    if (!candidate.isValid() || !base.isValid() || base.host().isEmpty())
        return false;
    // QUrl keeps scheme and host in lower case.
    if (candidate.scheme() != base.scheme() || candidate.host() != base.host() ||
        portOf(candidate) != portOf(base))
        return false;
    // Trailing slashes are cut on both sides before comparing: a base path of "/api/" becomes
    // "/api", and a candidate path "/api/auth/v1/authorize/" then matches. The query plays no
    // part.
    QString basePath = base.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    QString path = candidate.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return path == basePath + QStringLiteral("/auth/v1/authorize");
}

bool isCallbackAddress(const QUrl& candidate, const QUrl& callback) {
    if (!candidate.isValid() || !callback.isValid() || callback.scheme().isEmpty())
        return false;
    // Only scheme and host count, so a callback matches whatever path or query it carries.
    return candidate.scheme() == callback.scheme() && candidate.host() == callback.host();
}

bool endsWithAny(const QString& lower, std::initializer_list<const char*> suffixes) {
    for (const char* suffix : suffixes)
        if (lower.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

} // namespace

bool SignInAddresses::recognises(const QString& text, const std::optional<QString>& foundUrl) const {
    const QUrl base(hostedBase.trimmed());
    const QUrl callback(callbackUrl.trimmed());
    // The whole text and the link found inside it are both tried, since an address may stand
    // between other words.
    QList<QUrl> candidates{QUrl(text.trimmed(), QUrl::StrictMode)};
    if (foundUrl)
        candidates << QUrl(*foundUrl, QUrl::StrictMode);
    for (const QUrl& candidate : candidates) {
        if (isAuthorizeAddress(candidate, base) || isCallbackAddress(candidate, callback))
            return true;
    }
    return false;
}

QString toString(ClipboardContentType type) {
    switch (type) {
    case ClipboardContentType::url:
        return QStringLiteral("ClipboardContentType.url");
    case ClipboardContentType::document:
        return QStringLiteral("ClipboardContentType.document");
    case ClipboardContentType::image:
        return QStringLiteral("ClipboardContentType.image");
    }
    return {};
}

QString ClipboardContent::toString() const {
    return QStringLiteral("ClipboardContent(type: %1, rawText: %2)").arg(qm::toString(type), rawText);
}

// An empty reader falls back to the system clipboard; passing one replaces that source.
ClipboardDetectionService::ClipboardDetectionService(Reader reader, SignInAddresses own)
    : m_reader(reader ? std::move(reader) : Reader(&readPlatformClipboard)), m_own(std::move(own)) {}

QCoro::Task<std::optional<ClipboardContent>> ClipboardDetectionService::checkClipboard() {
    co_return check();
}

std::optional<ClipboardContent> ClipboardDetectionService::check() {
    try {
        const std::optional<QString> raw = m_reader();
        const QString text = raw ? raw->trimmed() : QString();
        if (text.isEmpty()) {
            AppLogger::log(QStringLiteral("Clipboard empty or no text"), kTag);
            return std::nullopt;
        }
        // Checked before hashing and pattern matching, so their cost stays bounded.
        if (text.size() > kMaxTextLength) {
            AppLogger::log(
                QStringLiteral("Clipboard content too large (%1 chars) — ignoring").arg(text.size()), kTag);
            return std::nullopt;
        }
        const QString hash = computeHash(text);
        if (m_lastHash == hash) {
            AppLogger::log(QStringLiteral("Clipboard content already offered (dedup)"), kTag);
            return std::nullopt;
        }
        std::optional<ClipboardContent> content = classify(text);
        if (!content) {
            AppLogger::log(QStringLiteral("Clipboard text is plain text, ignoring"), kTag);
            return std::nullopt;
        }
        // Another installation's sign-in (or this one's, copied elsewhere) is no link the person brought.
        if (m_own.recognises(text, content->url)) {
            AppLogger::log(QStringLiteral("Clipboard holds a sign-in address of the application, ignoring"), kTag);
            return std::nullopt;
        }
        // Recorded only for text that is offered. Plain text copied in between leaves the hash
        // alone, so link A, then a note, then link A again is still held back as a duplicate.
        m_lastHash = hash;
        AppLogger::log(QStringLiteral("Detected clipboard: ") + qm::toString(content->type), kTag);
        return content;
    } catch (const std::exception&) {
        AppLogger::error(QStringLiteral("Clipboard read failed"), kTag, {std::current_exception()});
        return std::nullopt;
    }
}

std::optional<ClipboardContent> ClipboardDetectionService::classify(const QString& text) {
    const auto match = ShareDataParser::urlPattern().match(text);
    if (match.hasMatch()) {
        const QString found = match.captured(0);
        const QUrl uri(found, QUrl::StrictMode);
        // A link wins over the suffix tests below, so a web address ending in .pdf is a url and
        // not a document. A match without scheme or host falls through to them.
        if (uri.isValid() && !uri.scheme().isEmpty() && !uri.host().isEmpty())
            return ClipboardContent{ClipboardContentType::url, text, found};
    }
    // Lowered for the comparison only: "Report.PDF" counts as a document, and rawText keeps its
    // spelling.
    const QString lower = text.toLower();
    if (endsWithAny(lower, {".pdf", ".txt", ".md", ".markdown"}))
        return ClipboardContent{ClipboardContentType::document, text, std::nullopt};
    if (endsWithAny(lower, {".png", ".jpg", ".jpeg", ".gif", ".webp"}))
        return ClipboardContent{ClipboardContentType::image, text, std::nullopt};
    return std::nullopt;
}

QString ClipboardDetectionService::computeHash(const QString& text) {
    quint32 h = 0;
    // For "ab" this gives 97, then 97 * 31 + 98 = 3105, returned as "c21". The quint8 cast keeps
    // bytes above 127 positive where char is signed. The product may wrap at 32 bits, which leaves
    // the 31 bits kept by the mask unchanged.
    for (const char byte : text.toUtf8())
        h = (h * 31u + quint8(byte)) & 0x7fffffffu;
    return QString::number(h, 16);
}

bool clipboardUrlAlreadyPresent(const QString& clipboardUrl, const QList<std::optional<QString>>& listUrls,
                                const std::optional<QString>& openLinkUrl) {
    const std::optional<QString> wanted = ContentHashGenerator::normalizeUrlForHash(clipboardUrl);
    // A link without a normal form cannot be compared, so it counts as not present.
    if (!wanted)
        return false;
    const auto same = [&wanted](const std::optional<QString>& candidate) {
        if (!candidate || candidate->trimmed().isEmpty())
            return false;
        return ContentHashGenerator::normalizeUrlForHash(*candidate) == wanted;
    };
    if (same(openLinkUrl))
        return true;
    return std::any_of(listUrls.begin(), listUrls.end(), same);
}

ClipboardDetection::ClipboardDetection(ClipboardDetectionService::Reader reader, Presence presence,
                                       SignInAddresses own, QObject* parent)
    : QObject(parent), m_service(std::move(reader), std::move(own)), m_presence(std::move(presence)) {}

QString ClipboardDetection::type() const {
    if (!m_content)
        return {};
    switch (m_content->type) {
    case ClipboardContentType::url:
        return QStringLiteral("url");
    case ClipboardContentType::document:
        return QStringLiteral("document");
    case ClipboardContentType::image:
        return QStringLiteral("image");
    }
    return {};
}

QCoro::Task<void> ClipboardDetection::checkOnResume() {
    // The object may be destroyed while the coroutine is suspended, so self is tested after each
    // co_await before a member is touched.
    QPointer<ClipboardDetection> self(this);
    std::optional<ClipboardContent> result = co_await m_service.checkClipboard();
    if (!self)
        co_return;
    if (result && result->type == ClipboardContentType::url && result->url) {
        const bool present = co_await urlAlreadyPresent(*result->url);
        if (!self)
            co_return;
        if (present) {
            AppLogger::log(
                QStringLiteral("Clipboard URL already in the active list or on the open link page"), kTag);
            // The service recorded the hash before this lookup. Left in place, it would hold the
            // link back even after it had gone from the list.
            m_service.resetDedup();
            result.reset();
        }
    }
    // Runs with an empty result too, so a check that finds nothing new withdraws the earlier
    // offer.
    setContent(std::move(result));
}

void ClipboardDetection::check() {
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures would go with the temporary lambda.
    [](QPointer<ClipboardDetection> self) -> QCoro::Task<void> {
        if (self)
            co_await self->checkOnResume();
    }(this);
}

std::optional<ClipboardContent> ClipboardDetection::accept() {
    std::optional<ClipboardContent> offered = m_content;
    setContent(std::nullopt);
    // Lets the same text be offered again later; dismiss() leaves the hash, so a dismissed text
    // stays quiet on the next check.
    m_service.resetDedup();
    return offered;
}

void ClipboardDetection::dismiss() {
    setContent(std::nullopt);
}

QCoro::Task<bool> ClipboardDetection::urlAlreadyPresent(QString url) {
    // Read before the suspension below, after which no member is used. The url is taken by value
    // so that it lives in the coroutine frame.
    const std::optional<QString> openUrl = m_presence.openLinkUrl ? m_presence.openLinkUrl() : std::nullopt;
    QList<std::optional<QString>> listed;
    try {
        if (m_presence.listedUrls)
            listed = co_await m_presence.listedUrls();
    } catch (const std::exception&) {
        AppLogger::error(QStringLiteral("Clipboard duplicate lookup failed"), kTag,
                         {std::current_exception()});
        // A failed lookup counts as an empty list; the open link is still compared, and at worst a
        // listed link is offered again.
        listed.clear();
    }
    co_return clipboardUrlAlreadyPresent(url, listed, openUrl);
}

void ClipboardDetection::setContent(std::optional<ClipboardContent> content) {
    // Equal content emits nothing, so repeated checks without an offer do not disturb listeners.
    if (m_content == content)
        return;
    m_content = std::move(content);
    Q_EMIT contentChanged();
}

} // namespace qm
