#pragma once

#include "core/diagnostics/dev_diag_disk.h"
#include "core/diagnostics/dev_diag_entry.h"
#include "core/utils/clock.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>

namespace qm {

// The develop-build diagnostic log: the last 5,000 entries of the last 30 days, mirrored to a JSON-lines file
// once restore() has succeeded. A log call never throws: a failed file write turns persistence off and the
// log goes on in memory. Beyond the cap each entry is still appended; the file is compacted back to the held
// entries in batches, on a worker thread, a moment later.
class LocalDevDiagLog : public QObject {
    Q_OBJECT
public:
    static constexpr int maxEntries = 5000;
    static constexpr qint64 retentionSeconds = 30LL * 24 * 60 * 60;

    struct Options {
        Clock* clock = &Clock::system();
        QString supportDir; // empty: the application support folder
        std::function<bool()> enabled = &LocalDevDiagLog::isEnabled;
        std::chrono::milliseconds compactionDelay{2000};
        int capacity = maxEntries; // the newest entries kept
    };

    explicit LocalDevDiagLog(Options options, QObject* parent = nullptr);
    ~LocalDevDiagLog() override;

    // The process-wide log.
    static LocalDevDiagLog& instance();
    // Only a loaded develop environment keeps a diagnostic log.
    static bool isEnabled();
    // Makes AppLogger hand every line to the process-wide log.
    static void installLoggerSink();

    void add(DevDiagCategory category, const QString& tag, const QString& message,
             std::optional<QString> detail = std::nullopt, bool isError = false);
    void recordFromAppLogger(bool isError, const QString& message, const QString& tag,
                             const QString& error = {}, const QString& stackTrace = {});
    void restore();
    void clear();

    QList<DevDiagEntry> entries() const { return m_entries; }
    bool isPersisting() const { return m_persisting; }
    QString filePath() const { return m_disk.filePath(); }
    // Blocks until a compaction running on the worker has finished and its follow-up writes are done.
    void waitForPendingWrites();
    // For the end of the process: waits as above, then does a compaction that is still due right away, so
    // the file never keeps more than the held entries.
    void finishWrites();

    // The export document: the entries' text lines separated by an empty line.
    static QString exportText(const QList<DevDiagEntry>& entries);
    // "quillmere_dev_diag_<local ISO time with '-' for ':'>.txt"
    static QString exportFileName(const QDateTime& now);
    // Writes the export into `dir` and returns its path; throws StorageException.
    static QString writeExport(const QList<DevDiagEntry>& entries, const QString& dir, const QDateTime& now);

Q_SIGNALS:
    void changed();

private:
    bool enabled() const { return m_options.enabled && m_options.enabled(); }
    QStringList encodedLines() const;
    void writeLine(const QString& line);
    void rewriteFile();
    void scheduleCompaction();
    void startCompaction();
    void finishCompaction(bool ok);
    void disablePersistence();

    Options m_options;
    DevDiagDisk m_disk;
    QList<DevDiagEntry> m_entries;
    qint64 m_counter = 0;
    bool m_persisting = false;

    // Batched compaction: while it runs, file writes wait here so they land after the rewritten file.
    bool m_compactionDue = false;
    TimerHandle m_compactionTimer;
    QFuture<bool> m_compaction;
    bool m_inFlight = false;
    quint64 m_flight = 0;
    QStringList m_pendingLines;
    bool m_rewriteAfterFlight = false;
};

} // namespace qm
