#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qm {

// The diagnostic log's file: "dev_diag/dev_diag.jsonl" under the application support folder, one JSON line
// per entry. Every write throws StorageException on failure; the log decides what a failure means.
class DevDiagDisk {
public:
    // `supportDir` empty: the application support folder, looked up at loadLines().
    explicit DevDiagDisk(QString supportDir = {});

    // Creates the folder, deletes plain files in it not modified since before `now` minus 30 days, and
    // returns the file's lines (none when there is no file). Sets the file that later writes go to.
    QStringList loadLines(const QDateTime& now);

    // Before loadLines() these do nothing.
    void appendLines(const QStringList& lines);
    void replace(const QStringList& lines);

    bool isReady() const { return !m_filePath.isEmpty(); }
    QString filePath() const { return m_filePath; }

    // Atomically replaces `path` with `lines` (each ending with a newline); safe on any thread.
    static void writeFile(const QString& path, const QStringList& lines);

private:
    QString m_supportDir;
    QString m_filePath;
};

} // namespace qm
