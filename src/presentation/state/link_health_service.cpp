/*
 * Asks saved links over HTTP whether they still answer and records the outcome. runBatch() admits
 * one batch at a time and hands over to runCandidates(), which fetches the due links and the tag
 * id, then takes the links one by one through checkUrl() and applyResult(). Storage is reached
 * through the callbacks alone; repositoryCallbacks() builds a set that works on the two
 * repositories. A failed address becomes a result without a status, while a failing callback ends
 * the batch.
 */
#include "presentation/state/link_health_service.h"

#include "core/errors/programming_error.h"
#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/tag_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/tag_repository.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUuid>

#include <memory>

namespace qm {

namespace {

const QString kTag = QStringLiteral("LinkHealth");
const QString kProviderTag = QStringLiteral("LinkHealthProvider");
const QString kInvalidLinkTag = QStringLiteral("invalid-link");

// A failure of one address that is not a failure of the HTTP client: an address that cannot be asked, or an
// answer that breaks the protocol (a redirect chain too long, a redirect without a target).
struct CheckFailure {
    // Chooses the log prefix only; both kinds end as the same unhealthy result.
    enum class Kind { protocol, other };
    Kind kind;
    QString message;
};

// Only absolute http and https addresses are asked; anything else fails before a connection is made.
std::optional<QString> unusableAddress(const QUrl& url) {
    if (!url.isValid())
        return QStringLiteral("Invalid URL");
    const QString scheme = url.scheme().toLower();
    // A bare host name is read as a relative path, so it has no scheme and is refused here, as is
    // an ftp address.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return scheme.isEmpty() ? QStringLiteral("No scheme in URL")
                                : QStringLiteral("Unsupported scheme: ") + scheme;
    if (url.host().isEmpty())
        return QStringLiteral("No host in URL");
    return std::nullopt;
}

bool isRedirect(int status) {
    // Other 3xx statuses, such as 304, count as final answers and, being below 400, as healthy.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Clears the running flag on every way out of a batch.
class RunningFlag {
public:
    // Whoever makes one must have found the flag lowered: a second guard on a raised flag would
    // lower it while the first batch still runs.
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    // The flag must outlive the guard, whose destructor writes to it.
    bool& m_flag;
};

// The "invalid-link" tag's id of one user, looked up or created on first need. Remembered for that user
// only: another user's lookup replaces it, so a change of user never tags links with a foreign tag.
class InvalidLinkTagCache {
public:
    InvalidLinkTagCache(TagRepository& tags, Clock& clock) : m_tags(tags), m_clock(clock) {}

    // Taken by value: the id is used again after the awaits, when a reference to the caller's
    // temporary would be dangling.
    QCoro::Task<QString> idFor(QString userId) {
        // An empty tag id means nothing is remembered yet, so both parts of the test are needed.
        if (m_userId == userId && !m_tagId.isEmpty()) {
            QString known = m_tagId; // a copy: co_return moves from the lvalue it is given
            co_return known;
        }
        const std::optional<TagEntity> found = co_await m_tags.findByName(kInvalidLinkTag, userId);
        QString id;
        if (found) {
            id = found->id();
        } else {
            TagEntity::Fields fields;
            fields.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            fields.userId = userId;
            fields.name = kInvalidLinkTag;
            fields.createdAt = m_clock.now();
            TagEntity tag(std::move(fields));
            // The id that save() returns is the one remembered and used for tagging, not the one
            // generated above.
            id = co_await m_tags.save(std::move(tag));
            AppLogger::log(QStringLiteral("Created system tag: invalid-link"), kProviderTag);
        }
        // Stored together and only after the lookup or the save succeeded. If either throws, the
        // earlier pair stays intact and the next call tries again.
        m_userId = userId;
        m_tagId = id;
        co_return id;
    }

private:
    TagRepository& m_tags;
    Clock& m_clock;
    QString m_userId;
    QString m_tagId;
};

} // namespace

LinkHealthService::LinkHealthService(Callbacks callbacks, Options options)
    : m_callbacks(std::move(callbacks)), m_options(options) {}

Clock& LinkHealthService::clock() const {
    return m_options.clock ? *m_options.clock : Clock::system();
}

LinkHealthService::Callbacks LinkHealthService::repositoryCallbacks(LinkRepository& links,
                                                                    TagRepository& tags,
                                                                    CurrentUserReader currentUser,
                                                                    Clock& clock) {
    // An unset reader, no id and an empty id all mean the guest.
    const auto owner = [currentUser] {
        const std::optional<QString> id = currentUser ? currentUser() : std::nullopt;
        return id && !id->isEmpty() ? *id : kGuestUserId;
    };
    // Shared, because the callbacks outlive this function and std::function needs a copyable
    // target; the cache lives as long as a copy of invalidTagId. The repositories and the clock
    // are held by pointer or reference only, so they must outlive the callbacks.
    const auto tagCache = std::make_shared<InvalidLinkTagCache>(tags, clock);
    LinkRepository* const linkRepository = &links;
    TagRepository* const tagRepository = &tags;

    Callbacks callbacks;
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so the
    // callback object must stay alive while its task still uses them. Here they are used only
    // before the first suspension.
    callbacks.candidates = [linkRepository, owner]() -> QCoro::Task<QList<HealthCheckCandidate>> {
        const QList<LinkEntity> due = co_await linkRepository->getLinksNeedingHealthCheck(owner());
        QList<HealthCheckCandidate> candidates;
        for (const LinkEntity& link : due) {
            // A link without an address has nothing to ask; it is left out and does not count as
            // examined.
            if (link.url() && !link.url()->isEmpty())
                candidates.append({link.id(), *link.url()});
        }
        co_return candidates;
    };
    callbacks.healthUpdate = [linkRepository, owner](QString linkId, QDateTime checkedAt,
                                                     std::optional<int> statusCode) -> QCoro::Task<void> {
        co_await linkRepository->updateHealthCheck(linkId, owner(), checkedAt, statusCode);
    };
    callbacks.invalidTagId = [tagCache, owner]() { return tagCache->idFor(owner()); };
    callbacks.addTag = [tagRepository](QString linkId, QString tagId) {
        return tagRepository->addTagToLink(std::move(linkId), std::move(tagId));
    };
    callbacks.removeTag = [tagRepository](QString linkId, QString tagId) {
        return tagRepository->removeTagFromLink(std::move(linkId), std::move(tagId));
    };
    callbacks.hasTag = [tagRepository](QString linkId, QString tagId) {
        return tagRepository->linkHasTag(std::move(linkId), std::move(tagId));
    };
    return callbacks;
}

QCoro::Task<int> LinkHealthService::runBatch() {
    // No await lies between this test and the raising of the flag, so two calls on one thread
    // cannot both get past it.
    if (m_running) {
        AppLogger::log(QStringLiteral("Health check already running — skipping"), kTag);
        co_return 0;
    }
    const RunningFlag running(m_running);
    try {
        // Awaited inside the try, so that a failure of the batch is caught here, and while the
        // guard lives, so that the flag stays raised to the end.
        co_return co_await runCandidates();
    } catch (const ProgrammingError&) {
        // A programming error goes on to the caller instead of looking like an empty batch.
        throw;
    } catch (...) {
        AppLogger::ErrorOptions logOptions;
        logOptions.error = std::current_exception();
        AppLogger::error(QStringLiteral("Health check batch failed"), kTag, logOptions);
    }
    // The count of a failed batch is lost, its work is not: if storing the fourth link throws, the
    // first three keep their updates and the result is still 0.
    co_return 0;
}

QCoro::Task<int> LinkHealthService::runCandidates() {
    const auto offline = [this] { return m_callbacks.isOnline && !m_callbacks.isOnline(); };
    if (offline()) {
        AppLogger::log(QStringLiteral("Health check skipped: offline"), kTag);
        co_return 0;
    }
    const QList<HealthCheckCandidate> candidates = co_await m_callbacks.candidates();
    if (candidates.isEmpty()) {
        AppLogger::log(QStringLiteral("No links due for health check"), kTag);
        co_return 0;
    }
    const int count = int(candidates.size());
    AppLogger::log(QStringLiteral("Starting health check batch: %1 links").arg(count), kTag);
    // Asked for only when links are due, since the lookup may create the tag. One id serves the
    // whole batch.
    const QString tagId = co_await m_callbacks.invalidTagId();
    int checked = 0;
    for (int i = 0; i < count; ++i) {
        // Asked again before each link, because the network can go away during a pause or a
        // request.
        if (offline()) {
            AppLogger::log(QStringLiteral("Health check stopped: offline"), kTag);
            break;
        }
        HealthCheckResult result = co_await checkUrl(candidates.at(i));
        // Without a network no address resolves: that is no verdict on the link.
        if (result.connectFailed && offline()) {
            // Leaving before applyResult() keeps the link's stored check and its tag as they were.
            // The same connect failure while the device is online is recorded as a dead link.
            AppLogger::log(QStringLiteral("Not checked (offline): ") + result.linkId, kTag);
            break;
        }
        co_await applyResult(std::move(result), tagId);
        ++checked;
        // The pause lies between links only: three links with a pause of 2 s wait 4 s in all, with
        // none after the last.
        if (i + 1 < count)
            co_await sleepFor(clock(), m_options.pause);
    }
    AppLogger::log(QStringLiteral("Health check batch complete: %1 checked").arg(checked), kTag);
    co_return checked;
}

QCoro::Task<HealthCheckResult> LinkHealthService::checkUrl(HealthCheckCandidate candidate) {
    const Options options = m_options;
    Clock& limits = clock();
    HealthCheckResult result;
    result.linkId = candidate.linkId;
    // Refers to the by-value parameter, which lives in the coroutine's frame and so stays valid
    // across the awaits.
    const QString& url = candidate.url;
    try {
        // Read the way the link is opened: characters that browsers take ("|", blanks, braces, a stray
        // "%") are encoded rather than refused, so that only a link that fails the check is tagged.
        QUrl address(url.trimmed(), QUrl::TolerantMode);
        if (const std::optional<QString> problem = unusableAddress(address))
            throw CheckFailure{CheckFailure::Kind::other, *problem};

        // Our own client for this one address, closed on every way out; redirects are followed here so that
        // their number is ours to limit. The process-wide proxy factory and connect cap apply to it.
        QNetworkAccessManager network;
        network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        HttpClientOptions http;
        http.connectTimeout = options.connectTimeout;
        http.receiveTimeout = options.responseTimeout;
        http.maxBodyBytes = 64 * 1024; // a HEAD answer has no body; a server that sends one anyway is cut off
        http.clock = &limits;
        HttpPipeline client(http, &network);

        int redirects = 0;
        // One HEAD request per hop. The loop is left by a final status, which returns, or by an
        // exception, which leads to the handlers below.
        for (;;) {
            HttpRequest request(QByteArrayLiteral("HEAD"), address.toString(QUrl::FullyEncoded));
            request.setHeader(QByteArrayLiteral("user-agent"), kUserAgent.toUtf8());
            request.decodeBody = false;
            // Filled from a normal response or from a failure that carries one, so the code below
            // treats both alike.
            int status = 0;
            std::optional<QByteArray> location;
            try {
                const HttpResponse response = co_await client.send(request);
                status = response.statusCode;
                location = response.header("location");
            } catch (const HttpFailure& failure) {
                // Error statuses and redirects are answers; only a failure without one is a failure here.
                if (!failure.hasResponse())
                    throw;
                status = failure.response()->statusCode;
                location = failure.response()->header("location");
            }
            // The first status that is no redirect decides: 200 is healthy, 404 is not. The log
            // names the saved address, not the last hop.
            if (!isRedirect(status)) {
                result.statusCode = status;
                result.healthy = status < 400;
                AppLogger::log((result.healthy ? QStringLiteral("OK ") : QStringLiteral("FAIL ")) +
                                   QString::number(status) + QStringLiteral(" — ") + url,
                               kTag);
                co_return result;
            }
            // Counted before the comparison: with a limit of 5, five redirects are followed and
            // the sixth throws, so one check sends at most six requests.
            if (++redirects > options.maxRedirects)
                throw CheckFailure{CheckFailure::Kind::protocol, QStringLiteral("Redirect limit exceeded")};
            if (!location || location->trimmed().isEmpty())
                throw CheckFailure{CheckFailure::Kind::protocol,
                                   QStringLiteral("Redirect without a Location header")};
            // A relative target is resolved against the current hop: from the path /a/b, the
            // location "c" leads to /a/c.
            const QUrl next = address.resolved(QUrl::fromEncoded(location->trimmed(), QUrl::TolerantMode));
            // The next hop goes to the client fully encoded, which its strict parse takes.
            const QUrl encodedNext(next.toString(QUrl::FullyEncoded), QUrl::StrictMode);
            // Each hop must pass the same test as the saved address, so a redirect to another
            // scheme ends the check before a request is sent there.
            if (const std::optional<QString> problem = unusableAddress(encodedNext))
                throw CheckFailure{CheckFailure::Kind::protocol, QStringLiteral("Bad redirect: ") + *problem};
            address = encodedNext;
        }
    } catch (const ProgrammingError&) {
        // Caught ahead of the broader handlers, which would otherwise be able to turn it into an
        // unhealthy link.
        throw;
    } catch (const CheckFailure& failure) {
        const QString prefix = failure.kind == CheckFailure::Kind::protocol ? QStringLiteral("HTTP ERROR")
                                                                            : QStringLiteral("ERROR");
        AppLogger::log(prefix + QStringLiteral(" — ") + url + QStringLiteral(": ") + failure.message, kTag);
    } catch (const HttpClientException& failure) {
        using Kind = HttpClientException::Kind;
        const QString detail = url + QStringLiteral(": ") + failure.message();
        switch (failure.kind()) {
        case Kind::receiveTimeout:
        case Kind::sendTimeout:
            AppLogger::log(QStringLiteral("TIMEOUT — ") + url, kTag);
            break;
        case Kind::connectionError:
        case Kind::connectionTimeout:
            AppLogger::log(QStringLiteral("SOCKET ERROR — ") + detail, kTag);
            // Only these two kinds let runCandidates() set the link aside when the device turns
            // out to be offline. A timeout while sending or receiving, or a bad certificate, is
            // recorded in either case.
            result.connectFailed = true;
            break;
        case Kind::badCertificate:
            AppLogger::log(QStringLiteral("TLS ERROR — ") + detail, kTag);
            break;
        case Kind::badResponse:
            AppLogger::log(QStringLiteral("HTTP ERROR — ") + detail, kTag);
            break;
        default:
            AppLogger::log(QStringLiteral("ERROR — ") + detail, kTag);
            break;
        }
    } catch (const std::exception& failure) {
        AppLogger::log(QStringLiteral("ERROR — ") + url + QStringLiteral(": ") +
                           QString::fromUtf8(failure.what()),
                       kTag);
    }
    // Reached after every handled failure, never after a final status. A chain that breaks off at
    // a 302 is therefore stored without a status.
    result.statusCode.reset();
    result.healthy = false;
    co_return result;
}

QCoro::Task<void> LinkHealthService::applyResult(HealthCheckResult result, QString tagId) {
    const QDateTime checkedAt = clock().now();
    // The time and status go in first, so they are kept even if a tag call below throws.
    co_await m_callbacks.healthUpdate(result.linkId, checkedAt, result.statusCode);
    // The tag is changed only when it disagrees with the answer: unhealthy and untagged adds it,
    // healthy and tagged removes it. In the other two cases nothing is written, so a link that
    // stays dead is not tagged twice.
    const bool tagged = co_await m_callbacks.hasTag(result.linkId, tagId);
    if (!result.healthy && !tagged) {
        co_await m_callbacks.addTag(result.linkId, tagId);
        const QString status =
            result.statusCode ? QString::number(*result.statusCode) : QStringLiteral("unreachable");
        AppLogger::log(QStringLiteral("Tagged %1 as invalid-link (status: %2)").arg(result.linkId, status),
                       kTag);
    } else if (result.healthy && tagged) {
        co_await m_callbacks.removeTag(result.linkId, tagId);
        AppLogger::log(QStringLiteral("Removed invalid-link tag from %1 — link recovered").arg(result.linkId),
                       kTag);
    }
}

} // namespace qm
