/*
 * Keeps developer diagnostics in memory and mirrors them to a file. Entries come in through add(),
 * either directly or from the AppLogger sink, which picks a category by tag. A new entry is
 * normally appended to the file at once; when the capacity pushes old ones out, a delayed
 * compaction rewrites the file on a worker thread. While m_inFlight is set, other writes are held
 * back until finishCompaction(). Nothing is written before restore() has succeeded, and a failed
 * write leaves the log in memory only.
 */
#include "core/diagnostics/local_dev_diag_log.h"

#include "core/config/app_environment.h"
#include "core/config/app_flavor.h"
#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"

#include <QFile>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace qm {

namespace {
const QString kDiagTag = QStringLiteral("DevDiag");

const QStringList kShareTags{QStringLiteral("ShareIntentService"), QStringLiteral("ShareIntentProvider"),
                             QStringLiteral("ShareIntake"), QStringLiteral("AddLinkSession"),
                             QStringLiteral("ShareNative")};
const QStringList kBackendErrorTags{QStringLiteral("SyncEngine"),         QStringLiteral("SyncTrigger"),
                                    QStringLiteral("FullSync"),           QStringLiteral("DiffSync"),
                                    QStringLiteral("MediaSync"),          QStringLiteral("SoftDelete"),
                                    QStringLiteral("SyncLogger"),         QStringLiteral("DeviceRemote"),
                                    QStringLiteral("DeviceReg"),          QStringLiteral("GuestMigration"),
                                    QStringLiteral("RetryInterceptor"),   QStringLiteral("ProfileScreen"),
                                    QStringLiteral("IdentityService"),    QStringLiteral("BackendVersion"),
                                    QStringLiteral("LinkHealthProvider"), QStringLiteral("MobileSync")};
const QStringList kSyncTags{QStringLiteral("SyncEngine"),     QStringLiteral("FullSync"),
                            QStringLiteral("DiffSync"),       QStringLiteral("MediaSync"),
                            QStringLiteral("SoftDelete"),     QStringLiteral("SyncLogger"),
                            QStringLiteral("DeviceRemote"),   QStringLiteral("DeviceReg"),
                            QStringLiteral("GuestMigration"), QStringLiteral("ProfileScreen")};

// Errors and plain lines with the same tag can land in different categories. An error tagged
// "SyncEngine" is a BackendError, while a plain line with that tag is Sync, since infoCategory()
// looks at the sync list instead.
DevDiagCategory errorCategory(const QString& tag) {
    if (kShareTags.contains(tag))
        return DevDiagCategory::Share;
    if (kBackendErrorTags.contains(tag))
        return DevDiagCategory::BackendError;
    return DevDiagCategory::AppError;
}

// Returns nothing for an unlisted tag, and recordFromAppLogger() then drops the line. Errors are
// kept whatever their tag is.
std::optional<DevDiagCategory> infoCategory(const QString& tag) {
    if (tag == QLatin1String("SideloadApk") || tag == QLatin1String("AppUpdateService"))
        return DevDiagCategory::AppError;
    if (tag == QLatin1String("SyncTrigger") || tag == QLatin1String("LinkHealthProvider"))
        return DevDiagCategory::Timer;
    if (tag == QLatin1String("RetryInterceptor"))
        return DevDiagCategory::Communication;
    if (kShareTags.contains(tag))
        return DevDiagCategory::Share;
    if (kSyncTags.contains(tag))
        return DevDiagCategory::Sync;
    return std::nullopt;
}
} // namespace

LocalDevDiagLog::LocalDevDiagLog(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_disk(m_options.supportDir) {}

// Waits for the worker's write but does not run finishCompaction(), so lines still queued are not
// written here; finishWrites() does that when it is called before.
LocalDevDiagLog::~LocalDevDiagLog() {
    if (m_inFlight)
        m_compaction.waitForFinished();
}

LocalDevDiagLog& LocalDevDiagLog::instance() {
    // Lives for the process: AppLogger may log while static objects are being destroyed.
    static auto* log = new LocalDevDiagLog(Options{});
    return *log;
}

bool LocalDevDiagLog::isEnabled() {
    // isLoaded() is needed because AppFlavor::environment() answers "develop" before loading,
    // which would switch the log on in every flavour.
    return AppEnvironment::instance().isLoaded() && AppFlavor::environment() == QLatin1String("develop");
}

void LocalDevDiagLog::installLoggerSink() {
    LocalDevDiagLog* log = &instance(); // made here, so it belongs to the UI thread
    AppLogger::setDiagnosticSink([log](const AppLogger::Line& line) {
        // Captures the line by value, because a queued call runs after the logging call has
        // returned.
        const auto record = [log, line] {
            log->recordFromAppLogger(line.isError, line.message, line.tag, line.errorText, line.stackTrace);
        };
        // A line logged on another thread (the database's) is handed to the UI thread, which owns the log.
        if (QThread::currentThread() != log->thread())
            QMetaObject::invokeMethod(log, record, Qt::QueuedConnection);
        else
            record();
    });
}

void LocalDevDiagLog::add(DevDiagCategory category, const QString& tag, const QString& message,
                          std::optional<QString> detail, bool isError) {
    if (!enabled())
        return;
    DevDiagEntry entry{
        ++m_counter, m_options.clock->now().toLocalTime(), category, tag, message, std::move(detail),
        isError};
    m_entries.append(entry);
    bool dropped = false;
    // Only memory is trimmed here. With a capacity of 3, a fourth entry leaves 3 in memory but 4
    // lines in the file until the compaction has run.
    while (m_entries.size() > m_options.capacity) {
        m_entries.removeFirst();
        dropped = true;
    }
    if (m_persisting) {
        writeLine(entry.encode());
        if (dropped)
            scheduleCompaction();
    }
    Q_EMIT changed();
}

void LocalDevDiagLog::recordFromAppLogger(bool isError, const QString& message, const QString& tag,
                                          const QString& error, const QString& stackTrace) {
    if (!enabled())
        return;
    if (isError) {
        QString detail;
        if (!error.isEmpty())
            detail += error + QLatin1Char('\n');
        if (!stackTrace.isEmpty())
            detail += stackTrace + QLatin1Char('\n');
        // Removes the newline added after the last part; a detail of blanks only becomes no detail
        // at all.
        detail = detail.trimmed();
        add(errorCategory(tag), tag, message,
            detail.isEmpty() ? std::nullopt : std::optional<QString>(detail), true);
        return;
    }
    if (const auto category = infoCategory(tag))
        add(*category, tag, message);
}

void LocalDevDiagLog::restore() {
    if (!enabled())
        return;
    try {
        const QDateTime now = m_options.clock->now();
        const QStringList lines = m_disk.loadLines(now);
        const QDateTime cutoff = now.addSecs(-retentionSeconds);
        m_entries.clear();
        m_counter = 0;
        m_compactionDue = false;
        for (const QString& line : lines) {
            // The counter moves on only for accepted lines, so ids have no gaps: of three lines
            // with an unreadable second one, the others get 1 and 2.
            std::optional<DevDiagEntry> entry = DevDiagEntry::decode(line, m_counter + 1);
            if (!entry || entry->at < cutoff)
                continue;
            m_counter = entry->id;
            m_entries.append(std::move(*entry));
        }
        while (m_entries.size() > m_options.capacity)
            m_entries.removeFirst();
        if (m_inFlight)
            m_compaction.waitForFinished(); // a restore that runs again must not race an old compaction
        // Makes the old watcher's finished signal do nothing when it arrives later, as its handler
        // tests this flag.
        m_inFlight = false;
        m_pendingLines.clear();
        // Removes expired, unreadable and surplus lines from the file. It also proves that the
        // file can be written before m_persisting allows appends.
        m_disk.replace(encodedLines());
        m_persisting = true;
    } catch (...) {
        // A failure does not reach the caller; the log goes on in memory.
        m_persisting = false;
    }
    Q_EMIT changed();
}

void LocalDevDiagLog::clear() {
    if (!enabled())
        return;
    // m_counter is not reset, so an entry added later never reuses the id of a cleared one.
    m_entries.clear();
    m_compactionDue = false;
    if (m_persisting)
        rewriteFile();
    Q_EMIT changed();
}

QStringList LocalDevDiagLog::encodedLines() const {
    QStringList lines;
    lines.reserve(m_entries.size());
    for (const DevDiagEntry& e : m_entries)
        lines << e.encode();
    return lines;
}

void LocalDevDiagLog::writeLine(const QString& line) {
    // The worker replaces the whole file with an older snapshot, so a line appended now could be
    // lost. It waits in m_pendingLines and is appended after the flight.
    if (m_inFlight) {
        m_pendingLines << line;
        return;
    }
    try {
        m_disk.appendLines({line});
    } catch (...) {
        disablePersistence();
    }
}

void LocalDevDiagLog::rewriteFile() {
    if (m_inFlight) {
        // The later rewrite takes all entries from memory, so the lines queued so far are not
        // needed. After clear() they must not be appended either, or removed entries would return
        // to the file.
        m_rewriteAfterFlight = true;
        m_pendingLines.clear();
        return;
    }
    try {
        m_disk.replace(encodedLines());
    } catch (...) {
        disablePersistence();
    }
}

void LocalDevDiagLog::scheduleCompaction() {
    // Set even when the call returns early, so that finishCompaction() can schedule the next
    // round. Several drops within one delay share a single rewrite.
    m_compactionDue = true;
    if (m_inFlight || m_compactionTimer.isActive())
        return;
    m_compactionTimer = m_options.clock->schedule(m_options.compactionDelay, [this] { startCompaction(); });
}

void LocalDevDiagLog::startCompaction() {
    // The timer may fire after clear() has dropped the need for a compaction, or after persistence
    // was switched off.
    if (!m_persisting || !m_compactionDue || m_inFlight)
        return;
    m_compactionDue = false;
    m_inFlight = true;
    const QString path = m_disk.filePath();
    // The worker gets copies of the path and the lines and touches no member, so entries can be
    // added while it writes.
    const QStringList lines = encodedLines();
    m_compaction = QtConcurrent::run([path, lines] {
        try {
            DevDiagDisk::writeFile(path, lines);
            return true;
        } catch (...) {
            return false;
        }
    });
    // Tells a late signal from a current one. If waitForPendingWrites() ends flight 1 and flight 2
    // starts before the first signal is delivered, m_inFlight is true again but 1 is not 2, so
    // that signal is ignored.
    const quint64 flight = ++m_flight;
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, flight] {
        watcher->deleteLater();
        if (m_inFlight && flight == m_flight) // not already finished by waitForPendingWrites()
            finishCompaction(m_compaction.result());
    });
    watcher->setFuture(m_compaction);
}

void LocalDevDiagLog::finishCompaction(bool ok) {
    // Cleared first, because scheduleCompaction() below sets no timer while a flight is running.
    m_inFlight = false;
    const QStringList pending = std::exchange(m_pendingLines, {});
    const bool rewrite = std::exchange(m_rewriteAfterFlight, false);
    if (!ok) {
        disablePersistence();
        return;
    }
    try {
        // A rewrite already contains the queued lines, so they are appended only without one. They
        // are newer than the worker's snapshot, so appending keeps the order.
        if (rewrite)
            m_disk.replace(encodedLines());
        else
            m_disk.appendLines(pending);
    } catch (...) {
        disablePersistence();
        return;
    }
    if (m_compactionDue)
        scheduleCompaction();
}

void LocalDevDiagLog::waitForPendingWrites() {
    if (!m_inFlight)
        return;
    m_compaction.waitForFinished();
    // Does the watcher's work at once; its signal finds m_inFlight cleared afterwards and does
    // nothing.
    finishCompaction(m_compaction.result());
}

void LocalDevDiagLog::finishWrites() {
    // Comes first because finishing a flight may schedule another compaction. That one is then
    // cancelled below and replaced by a direct rewrite, which runs on this thread since no flight
    // is left.
    waitForPendingWrites();
    if (!m_compactionDue)
        return;
    m_compactionDue = false;
    m_compactionTimer.cancel();
    if (m_persisting)
        rewriteFile();
}

void LocalDevDiagLog::disablePersistence() {
    // Makes the message below appear once per loss of the file. A later restore() that succeeds
    // switches writing on again.
    if (!m_persisting)
        return;
    m_persisting = false;
    m_compactionTimer.cancel();
    // The tag is not one the log records, so this line cannot come back here.
    AppLogger::log(QStringLiteral("Diagnostic log file is not writable; keeping entries in memory only"),
                   kDiagTag);
}

QString LocalDevDiagLog::exportText(const QList<DevDiagEntry>& entries) {
    QStringList lines;
    lines.reserve(entries.size());
    for (const DevDiagEntry& e : entries)
        lines << e.line();
    // A blank line separates the entries, since an entry with a detail takes up several lines
    // itself.
    return lines.join(QStringLiteral("\n\n"));
}

QString LocalDevDiagLog::exportFileName(const QDateTime& now) {
    // Colons are not allowed in Windows file names, so 09:30:00.125 becomes 09-30-00.125.
    return QStringLiteral("quillmere_dev_diag_") +
           DevDiagEntry::isoTime(now).replace(QLatin1Char(':'), QLatin1Char('-')) + QStringLiteral(".txt");
}

QString LocalDevDiagLog::writeExport(const QList<DevDiagEntry>& entries, const QString& dir,
                                     const QDateTime& now) {
    const QString path = dir + QLatin1Char('/') + exportFileName(now);
    QFile file(path);
    const QByteArray bytes = exportText(entries).toUtf8();
    // Truncate means that a second export to the same folder within the same millisecond replaces
    // the first.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw StorageException(QStringLiteral("Failed to write the diagnostic log export"));
    return path;
}

} // namespace qm
