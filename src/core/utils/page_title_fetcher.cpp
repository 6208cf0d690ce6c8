/*
 * Downloads the beginning of a web page and takes a title out of its HTML. fetchWebPageTitle turns
 * the given text into a URL, awaits downloadPageText and hands the result to extractWebPageTitle.
 * During the download the coroutine sleeps while the reply's signals feed a BodyReader and restart
 * a timer, both held in one DownloadState. Once the reply has finished, the coroutine turns the
 * outcome into text or an exception. Expected failures end as a log line and null, while others
 * reach the caller.
 */
#include "core/utils/page_title_fetcher.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/unicode_text.h"
#include "core/utils/web_url_policy.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

namespace qm {

namespace {

const QString kTag = QStringLiteral("WebPageTitle");
constexpr QByteArrayView kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Quillmere/1.0";
constexpr QByteArrayView kAccept = "text/html,application/xhtml+xml";
// A charset declared inside the page is looked for in this many leading bytes, as browsers do.
constexpr qsizetype kCharsetSniffBytes = 1024;

// Serves both the Content-Type header and the raw start of a page: text/html; charset="utf-8"
// gives utf-8. Latin-1 maps each byte to one character, so the search works before the real
// encoding is known.
std::optional<QByteArray> charsetParameter(QByteArrayView text) {
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto match = re.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLatin1();
}

// Accumulates the body as text, up to the character limit.
class BodyReader {
public:
    // The limit counts UTF-16 code units of decoded text, not bytes received.
    explicit BodyReader(qsizetype maxChars) : m_maxChars(maxChars) {}

    // Returns true once the limit is reached and nothing more is wanted.
    bool add(const QByteArray& bytes, const std::optional<QByteArray>& headerCharset) {
        // Without a header charset, bytes are held until there are enough to search. Chunks of 600
        // and 600 bytes: the first call returns false, the second reaches 1200, searches the first
        // 1024 for a charset and decodes all 1200. With a header charset the first chunk is
        // decoded at once.
        if (!m_decoder) {
            m_pending += bytes;
            if (!headerCharset && m_pending.size() < kCharsetSniffBytes)
                return false;
            choose(headerCharset);
            return feed(std::exchange(m_pending, {}));
        }
        return feed(bytes);
    }

    // A page under 1024 bytes with no header charset reaches its end with no decoder chosen and
    // all its bytes still pending, so the choice is made here on what there is. An empty body
    // gives an empty string.
    QString finish(const std::optional<QByteArray>& headerCharset) {
        if (!m_decoder) {
            choose(headerCharset);
            feed(std::exchange(m_pending, {}));
        }
        return m_text;
    }

private:
    // The header wins over the page's own declaration, which is not looked at when the header
    // names a charset. A name QStringDecoder does not know falls through to UTF-8, just like no
    // declaration. Must run while m_pending still holds the leading bytes.
    void choose(const std::optional<QByteArray>& headerCharset) {
        const auto declared =
            headerCharset ? headerCharset
                          : charsetParameter(m_pending.first(std::min(m_pending.size(), kCharsetSniffBytes)));
        if (declared) {
            QStringDecoder decoder(declared->constData());
            if (decoder.isValid()) {
                m_decoder.emplace(std::move(decoder));
                return;
            }
        }
        m_decoder.emplace(QStringDecoder::Utf8);
    }

    // Uses the same decoder for each chunk, because it keeps the state of a multi-byte character
    // split between two chunks. After a return, m_text is never longer than m_maxChars; true means
    // it is full.
    bool feed(const QByteArray& bytes) {
        if (m_text.size() >= m_maxChars)
            return true;
        m_text += (*m_decoder)(bytes);
        if (m_text.size() < m_maxChars)
            return false;
        m_text.truncate(m_maxChars);
        return true;
    }

    qsizetype m_maxChars;
    QByteArray m_pending; // bytes held back until the charset is known
    std::optional<QStringDecoder> m_decoder;
    QString m_text;
};

// Shared by the reply's callbacks, the timer callbacks and the coroutine, which all refer to the
// one object in the coroutine's frame. `timer` is replaced at each step of the transfer, while
// `deadline` is set once for the whole of it.
struct DownloadState {
    explicit DownloadState(qsizetype maxChars) : body(maxChars) {}
    BodyReader body;
    bool complete = false; // the character limit was reached and the transfer stopped on purpose
    bool timedOut = false;
    TimerHandle timer;
    TimerHandle deadline;
};

std::optional<QByteArray> headerCharset(const QNetworkReply& reply) {
    const QByteArray contentType = reply.rawHeader("Content-Type");
    if (contentType.isEmpty())
        return std::nullopt;
    return charsetParameter(contentType);
}

// Collapses white space, then replaces the named entities, then the decimal references;
// hexadecimal references stay as written. The second trim is needed because decoding can itself
// put spaces at the ends: "&nbsp;Home&#32;" becomes "Home".
QString decodeHtml(const QString& text) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression numericReference(QStringLiteral("&#([0-9]+);"));
    QString result = unicodeTrimmed(QString(text).replace(whiteSpace, QStringLiteral(" ")));
    static const std::pair<QString, QString> kEntities[] = {
        {QStringLiteral("&amp;"), QStringLiteral("&")},  {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},   {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},  {QStringLiteral("&apos;"), QStringLiteral("'")},
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},
    };
    for (const auto& [entity, replacement] : kEntities)
        result.replace(entity, replacement);

    QString decoded;
    // `last` is the end of the part of `result` already copied. Each round copies the plain text
    // before the match, then the match's replacement; the rest follows after the loop.
    qsizetype last = 0;
    auto matches = numericReference.globalMatch(result);
    while (matches.hasNext()) {
        const auto match = matches.next();
        bool ok = false;
        const qulonglong codePoint = match.captured(1).toULongLong(&ok);
        decoded += QStringView(result).sliced(last, match.capturedStart() - last);
        if (ok && codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            // A surrogate code point is no character; alone in a title it would make the text invalid.
            decoded += QChar(QChar::ReplacementCharacter);
        } else if (ok && codePoint >= 1 && codePoint <= 0x10FFFF) {
            const char32_t ucs4 = char32_t(codePoint);
            decoded += QString::fromUcs4(&ucs4, 1);
        } else {
            // Zero, a value above 0x10FFFF or a number too large for 64 bits names no character,
            // so the reference stays in the title as written.
            decoded += match.captured(0);
        }
        last = match.capturedEnd();
    }
    decoded += QStringView(result).sliced(last);
    return unicodeTrimmed(decoded);
}

} // namespace

// Both parameters are taken by value so that they live in the coroutine's frame across the wait;
// the callbacks below refer to `limits` and `state` there.
QCoro::Task<QString> downloadPageText(QUrl target, PageTitleFetchOptions limits) {
    Clock& clock = limits.clock ? *limits.clock : Clock::system();

    QNetworkAccessManager manager;
    QNetworkRequest request(target);
    request.setRawHeader("User-Agent", kUserAgent.toByteArray());
    request.setRawHeader("Accept", kAccept.toByteArray());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.maxRedirects);

    DownloadState state(limits.maxChars);
    // Declared after `manager` and `state`, so it is destroyed before them, and its connections go
    // while what they refer to still exists.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QNetworkReply* const raw = reply.get();
    // Aborting emits finished, which resumes this coroutine; queue it so that never happens inside a
    // callback of the reply or the clock that the coroutine's end destroys.
    const auto stop = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };
    // The flag is set before the abort is queued, so the coroutine can tell a time-out from any
    // other aborted transfer when it resumes.
    const auto expire = [&state, stop] {
        state.timedOut = true;
        stop();
    };
    const auto arm = [&state, &clock, expire](std::chrono::milliseconds delay) {
        state.timer = clock.schedule(delay, expire);
    };
    // Never restarted, unlike the step timer. With the default limits it is (5 + 1) * (5000 +
    // 5000) ms, one minute.
    state.deadline = clock.schedule(limits.overallTimeout(), expire);
    arm(limits.connectTimeout);
    // Each sign of progress restarts the step timer: a redirect begins a new request and gets the
    // connect limit again, while a sent request, headers or data get the receive limit.
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [&] { arm(limits.receiveTimeout); });
    QObject::connect(raw, &QNetworkReply::redirected, raw, [&] { arm(limits.connectTimeout); });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] { arm(limits.receiveTimeout); });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
        arm(limits.receiveTimeout);
        // The abort is only queued, so more data may be announced before it runs; the text is
        // already full and that data is ignored.
        if (state.complete)
            return;
        if (state.body.add(raw->readAll(), headerCharset(*raw))) {
            // Enough text: stop the transfer instead of receiving the rest of a large page.
            state.complete = true;
            stop();
        }
    });

    // A reply that has already finished will not emit the signal again, and waiting for it would
    // never end.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    state.timer.cancel();
    state.deadline.cancel();

    // Tested first, because the abort after a time-out also leaves an error on the reply, which
    // would hide the real reason.
    if (state.timedOut)
        throw NetworkException(QStringLiteral("Request timed out"));
    const QNetworkReply::NetworkError error = raw->error();
    // Comes before the status check, which would report a redirect's 3xx status as an
    // HttpException.
    if (error == QNetworkReply::TooManyRedirectsError || error == QNetworkReply::InsecureRedirectError)
        throw NetworkException(raw->errorString());
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw HttpException(QStringLiteral("HTTP status ") + QString::number(status.toInt()));
    // A transfer stopped at the character limit ends with the abort's error, which is no failure.
    // This test stands after the status check so that a 404 is reported by its status rather than
    // as a network error.
    if (!state.complete && error != QNetworkReply::NoError)
        throw NetworkException(raw->errorString());
    // Picks up bytes that no readyRead callback has read yet.
    if (!state.complete)
        state.body.add(raw->readAll(), headerCharset(*raw));
    co_return state.body.finish(headerCharset(*raw));
}

QCoro::Task<std::optional<QString>> fetchWebPageTitle(std::optional<QString> text,
                                                      PageTitleFetchOptions options) {
    const auto url = tryParseWebUrl(text);
    if (!url)
        co_return std::nullopt;
    try {
        const QString body = co_await downloadPageText(url->toQUrl(), options);
        if (body.isEmpty())
            co_return std::nullopt;
        co_return extractWebPageTitle(body.left(options.maxChars));
    } catch (...) {
        const auto error = std::current_exception();
        // Only expected failures become null; anything else is thrown on with its original type.
        if (!isExpectedFailure(error))
            throw;
        AppLogger::log(QStringLiteral("Page title fetch failed: ") + errorText(error), kTag);
    }
    co_return std::nullopt;
}

// Tries the Open Graph title with `property` before `content`, then with the two swapped, then the
// title element. Only the first match of each pattern counts. One that decodes to nothing, such as
// a title element holding just a space, moves on to the next pattern instead of ending the search.
std::optional<QString> extractWebPageTitle(const QString& html) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("<meta[^>]+property=[\"]og:title[\"][^>]*content=[\"]([^\"]+)[\"]"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<meta[^>]+content=[\"]([^\"]+)[\"][^>]*property=[\"]og:title[\"]"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<title[^>]*>([^<]+)</title>"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    for (const auto& pattern : patterns) {
        const auto match = pattern.match(html);
        if (!match.hasMatch())
            continue;
        const QString title = decodeHtml(match.captured(1));
        if (!title.isEmpty())
            return title;
    }
    return std::nullopt;
}

} // namespace qm
