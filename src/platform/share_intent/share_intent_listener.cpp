/*
 * Takes shared records from two channels, a repeated read at cold start and a live stream, and
 * hands the usable ones to the payload handler. Both channels meet in handleSharedFiles, which
 * removes auth callbacks and repeated deliveries, then queues the rest in batches. A single
 * drainQueue runner passes each batch to processBatch, which parses, waits until the app is ready
 * and calls the handler record by record. The coroutines can outlive the listener, so they hold a
 * QPointer and test it after a suspension before they touch members again.
 */
#include "platform/share_intent/share_intent_listener.h"

#include "core/config/define_table.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "platform/share_intent/share_data_parser.h"
#include "platform/share_intent/share_intent_diag.h"

#include <QPointer>
#include <QUrl>

namespace qm {

namespace {

QString originText(ShareIntentListener::Origin origin) {
    return origin == ShareIntentListener::Origin::coldStart ? QStringLiteral("cold_start")
                                                            : QStringLiteral("stream");
}

QString batchDetail(const QList<SharedMediaRecord>& records) {
    if (records.isEmpty())
        return QStringLiteral("files=[]");
    QString detail = QStringLiteral("files=") + QString::number(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SharedMediaRecord& r = records.at(i);
        detail += QStringLiteral("\n  [") + QString::number(i) + QStringLiteral("] type=") +
                  toString(r.type) + QStringLiteral(" path=") + ShareIntentDiag::clip(r.path) +
                  QStringLiteral(" mime=") + r.mimeType.value_or(QStringLiteral("-")) +
                  QStringLiteral(" msg=") + ShareIntentDiag::clip(r.message);
    }
    return detail;
}

// Prefers the path and falls back to the message. The text ends up in ShareInvalidPayload as well
// as in the log, so it is kept to 80: a text of 81 becomes 79 plus the ellipsis.
QString describeInvalid(const SharedMediaRecord& record, ParseSkipReason reason) {
    QString text = record.path.trimmed();
    if (text.isEmpty())
        text = record.message.value_or(QString()).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("(empty)");
    if (text.size() > 80)
        text = text.left(79) + QStringLiteral("…");
    return (reason == ParseSkipReason::unsupported ? QStringLiteral("Unsupported share content: ")
                                                   : QStringLiteral("Empty share payload: ")) +
           text;
}

} // namespace

// Only stores its collaborators; nothing is read or subscribed until initialize is called.
ShareIntentListener::ShareIntentListener(std::unique_ptr<ShareIntentSource> source, ResultSink onResult,
                                         PayloadHandler onPayload, ReadyWait waitUntilReady, Clock& clock,
                                         Timings timings, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_onResult(std::move(onResult)),
      m_onPayload(std::move(onPayload)), m_waitUntilReady(std::move(waitUntilReady)), m_clock(clock),
      m_timings(std::move(timings)) {}

ShareIntentListener::~ShareIntentListener() = default;

void ShareIntentListener::initialize() {
    ShareIntentDiag::log(QStringLiteral("listener.initialize — attach coldStart + stream"));
    // The task is not awaited. QCoro tasks start at once, so this runs up to its first suspension
    // before the stream is attached below, then goes on by itself. A share that shows up on both
    // channels is caught by isRedelivery.
    loadColdStart();
    m_subscription = m_source->listen(
        [this](QList<SharedMediaRecord> batch) {
            ShareIntentDiag::log(QStringLiteral("getMediaStream event ") + QString::number(batch.size()) +
                                     QStringLiteral(" file(s)"),
                                 batchDetail(batch));
            handleSharedFiles(std::move(batch), Origin::stream);
        },
        [this](std::exception_ptr error) { reportUnreadable(error); });
}

void ShareIntentListener::dispose() {
    ShareIntentDiag::log(QStringLiteral("listener.dispose"));
    // A cold-start read that is still suspended can't be recalled; it sees this flag when it
    // resumes and stops without delivering.
    m_disposed = true;
    m_subscription.reset();
}

void ShareIntentListener::logError(std::exception_ptr error) {
    AppLogger::error(QStringLiteral("Share intent error"), ShareIntentDiag::kTag, {error, {}, {}, {}});
}

QCoro::Task<void> ShareIntentListener::loadColdStart() {
    QPointer<ShareIntentListener> self(this);
    // There is one attempt per configured wait. Waits of 0, 200 and 500 ms, for example, would
    // mean a first read at once, a second 200 ms after that came back empty and a third 500 ms
    // after the second.
    const int attempts = int(m_timings.coldStartWaits.size());
    try {
        for (int k = 1; k <= attempts; ++k) {
            const auto wait = m_timings.coldStartWaits.at(k - 1);
            if (wait.count() > 0)
                co_await sleepFor(m_clock, wait);
            // self is tested first because m_disposed can't be read once the object is gone. The
            // check is repeated after the read below, which may suspend as well.
            if (!self || m_disposed)
                co_return;
            QList<SharedMediaRecord> records = co_await m_source->getInitialMedia();
            if (!self || m_disposed)
                co_return;
            ShareIntentDiag::log(QStringLiteral("getInitialMedia attempt=") + QString::number(k) +
                                     QLatin1Char('/') + QString::number(attempts) + QStringLiteral(" → ") +
                                     QString::number(records.size()) + QStringLiteral(" file(s)"),
                                 batchDetail(records));
            // The first read that brings records ends the retries, even if handleSharedFiles then
            // ignores them all.
            if (!records.isEmpty()) {
                handleSharedFiles(std::move(records), Origin::coldStart);
                co_return;
            }
        }
        ShareIntentDiag::log(
            QStringLiteral("cold_start exhausted — getInitialMedia stayed empty (stream re-emit / "
                           "warm share may still deliver)"));
    } catch (...) {
        // Nobody awaits this task, so a failure has to be reported here or it would go unnoticed.
        if (self)
            reportUnreadable(std::current_exception());
    }
}

void ShareIntentListener::reportUnreadable(std::exception_ptr error) {
    logError(error);
    // The user learns that something shared did not arrive.
    m_onResult(ShareError{QStringLiteral("Could not read shared content")});
}

bool ShareIntentListener::isAuthCallbackUri(const SharedMediaRecord& record) {
    if (record.path.isEmpty())
        return false;
    const QUrl uri(record.path.trimmed(), QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme().isEmpty())
        return false;
    const QString scheme = uri.scheme().toLower();
    const QString host = uri.host().toLower();
    const QString bundle = DefineTable::productionBundleIdentifier().toLower();
    // Every string starts with an empty one, so without the isEmpty test a missing bundle
    // identifier would make any scheme count as the app's own.
    const bool appScheme = !bundle.isEmpty() && scheme.startsWith(bundle);
    if (host == QLatin1String("join") && (appScheme || scheme == QLatin1String("quillmere")))
        return true;
    return appScheme && host == QLatin1String("login-callback");
}

// The record's type is left out, so the same content reported as text by one channel and as a URL
// by the other compares equal. Case and outer white space don't count, and an absent message
// equals an empty one.
QString ShareIntentListener::contentSignature(const SharedMediaRecord& record) {
    return record.path.trimmed().toLower() + QStringLiteral("::") +
           record.message.value_or(QString()).trimmed().toLower();
}

// Not a pure query: it also remembers the signature, so call it once per delivery. Only the latest
// signature is kept, so A, B, A is not a redelivery.
bool ShareIntentListener::isRedelivery(const QString& signature) {
    const qint64 now = m_clock.elapsedMs();
    const bool redelivery = m_lastSignature == signature && m_lastSeenMs &&
                            now - *m_lastSeenMs <= qint64(m_timings.redeliveryWindow.count());
    m_lastSignature = signature;
    // The time is renewed on a repeat too, so the window slides. With a window of 2000 ms, the
    // same delivery at 0, 1500 and 3000 ms is a repeat both times, as each gap is 1500.
    m_lastSeenMs = now;
    return redelivery;
}

// Each non-empty delivery leads to exactly one reset, whether it was ignored or accepted; an empty
// one leads to none.
void ShareIntentListener::resetPlugin(const QString& reason) {
    ShareIntentDiag::log(QStringLiteral("plugin.reset reason=") + reason);
    m_source->reset();
}

void ShareIntentListener::handleSharedFiles(QList<SharedMediaRecord> records, Origin origin) {
    if (records.isEmpty()) {
        ShareIntentDiag::log(QStringLiteral("batch ignored — empty (origin=") + originText(origin) +
                             QLatin1Char(')'));
        return;
    }
    const qsizetype delivered = records.size();
    // Only the callbacks are removed: of three records with one callback, two go on. This precedes
    // the signature, so a callback can't make two equal shares look different.
    records.removeIf([](const SharedMediaRecord& r) { return isAuthCallbackUri(r); });
    if (records.isEmpty()) {
        ShareIntentDiag::log(QStringLiteral("Ignoring ") + QString::number(delivered) +
                             QStringLiteral(" auth-callback URI(s) misrouted to share intake (origin=") +
                             originText(origin) + QLatin1Char(')'));
        resetPlugin(QStringLiteral("auth_callback"));
        return;
    }
    QStringList signatures;
    for (const SharedMediaRecord& r : records)
        signatures << contentSignature(r);
    // The whole delivery is compared before it is split, with its records in order; the same
    // records in another order count as new.
    if (isRedelivery(signatures.join(QLatin1Char('|')))) {
        ShareIntentDiag::log(QStringLiteral("Ignoring re-delivery of the batch already handled via the other "
                                            "channel (origin=") +
                                 originText(origin) + QStringLiteral(" signature=") + signatures.first() +
                                 QLatin1Char(')'),
                             batchDetail(records));
        resetPlugin(QStringLiteral("redelivery"));
        return;
    }
    ShareIntentDiag::log(QString::number(records.size()) +
                             QStringLiteral(" shared file(s) accepted (origin=") + originText(origin) +
                             QStringLiteral(" signature=") + signatures.join(QLatin1Char('|')) +
                             QLatin1Char(')'),
                         batchDetail(records));
    // Done before the queue is worked through, as that may wait a long time for the app to be
    // ready.
    resetPlugin(QStringLiteral("accepted_batch"));
    // The host keeps what arrives before the library listens, so a delivery may be larger than one batch:
    // it is taken batch after batch rather than refused.
    const QList<QList<SharedMediaRecord>> batches = SharedMediaJson::inBatches(std::move(records));
    if (batches.size() > 1)
        ShareIntentDiag::log(QStringLiteral("Taking the delivery in ") + QString::number(batches.size()) +
                             QStringLiteral(" batches"));
    for (const QList<SharedMediaRecord>& batch : batches)
        m_accepted.push_back(batch);
    // A runner that is suspended finds the new batches when its loop continues. Starting a second
    // one would let the payloads of two batches interleave.
    if (!m_draining)
        drainQueue();
}

// One runner at a time takes the accepted batches in order, whichever channel brought them.
QCoro::Task<void> ShareIntentListener::drainQueue() {
    QPointer<ShareIntentListener> self(this);
    m_draining = true;
    while (self && !m_accepted.empty()) {
        // The batch leaves the queue before the await, so new batches can be added meanwhile and a
        // failing one is not taken again.
        QList<SharedMediaRecord> batch = std::move(m_accepted.front());
        m_accepted.pop_front();
        try {
            co_await processBatch(std::move(batch));
        } catch (...) {
            if (self)
                logError(std::current_exception());
        }
    }
    if (self)
        m_draining = false;
}

QCoro::Task<void> ShareIntentListener::processBatch(QList<SharedMediaRecord> records) {
    QPointer<ShareIntentListener> self(this);
    QList<SharedMediaRecord> kept;
    QStringList invalid;
    for (const SharedMediaRecord& record : records) {
        // Parsing here only decides whether to keep the record; the handler later receives the
        // original record, not the parsed data.
        const ParseResult parsed = ShareDataParser::parse(record);
        if (const auto* skipped = std::get_if<ParseSkipped>(&parsed)) {
            const QString description = describeInvalid(record, skipped->reason);
            ShareIntentDiag::log(QStringLiteral("Dropping invalid share record: ") + description);
            invalid << description;
        } else {
            kept << record;
        }
    }
    // Only a batch without any usable record reports invalid content to the sink. With two good
    // records and one bad, the bad one is just logged.
    if (kept.isEmpty()) {
        if (invalid.size() == 1)
            m_onResult(ShareInvalidPayload{invalid.first()});
        else
            m_onResult(ShareInvalidPayload{QStringLiteral("No usable content in ") +
                                           QString::number(invalid.size()) +
                                           QStringLiteral(" shared records")});
        co_return;
    }
    if (!invalid.isEmpty())
        ShareIntentDiag::log(QStringLiteral("Ignoring ") + QString::number(invalid.size()) +
                             QStringLiteral(" invalid record(s) alongside ") + QString::number(kept.size()) +
                             QStringLiteral(" valid"));

    ShareIntentDiag::log(QStringLiteral("waitUntilReady start"));
    const qint64 started = m_clock.elapsedMs();
    // The local copy lives in the coroutine frame, so the callable and its captures survive if the
    // listener is destroyed during the wait. The handler is copied below for the same reason.
    auto waitUntilReady = m_waitUntilReady;
    co_await waitUntilReady();
    if (!self)
        co_return;
    ShareIntentDiag::log(QStringLiteral("waitUntilReady done (") +
                         QString::number(m_clock.elapsedMs() - started) + QStringLiteral("ms)"));

    // Records are handled strictly one after another; the next starts only when the handler has
    // finished with the one before.
    for (const SharedMediaRecord& record : kept) {
        const QString path = ShareIntentDiag::clip(record.path);
        ShareIntentDiag::log(QStringLiteral("onPayload start type=") + toString(record.type) +
                             QStringLiteral(" path=") + path);
        auto onPayload = m_onPayload;
        try {
            co_await onPayload(record);
            if (!self)
                co_return;
            ShareIntentDiag::log(QStringLiteral("onPayload done path=") + path);
        } catch (...) {
            // The handler may have failed after the listener was destroyed, so this test must come
            // before m_onResult. Otherwise the failure is reported and the loop goes on with the
            // next record.
            if (!self)
                co_return;
            AppLogger::error(QStringLiteral("Failed to process shared file"), ShareIntentDiag::kTag,
                             {std::current_exception(), {}, {}, {}});
            m_onResult(ShareError{QStringLiteral("Could not process shared content")});
        }
    }
}

} // namespace qm
