#include "data/database/tables/local_change_tracking.h"

namespace qm {

namespace {

// A change written with the row left unconfirmed is a local one. The version rises once per pending
// episode, and not when the writer set a version of its own.
QString changeTrigger(const QString& table) {
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_local_change AFTER UPDATE ON %1 "
                          "WHEN new.synced_at IS NULL AND new.local_rev IS old.local_rev BEGIN "
                          "UPDATE %1 SET local_rev = IFNULL(old.local_rev, 0) + 1, "
                          "version = new.version + (old.synced_at IS NOT NULL AND new.version = old.version) "
                          "WHERE rowid = new.rowid; END")
        .arg(table);
}

// As above for links, whose pushes may also fail without an answer: the first change after a push the
// server may have taken (`sent_rev` = the counter it carried) rises too, so the version sent names one
// content only and the echo of that push never outranks the later edit. Marking a row as sent is no change.
QString linkChangeTrigger() {
    return QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS links_local_change AFTER UPDATE ON links "
        "WHEN new.synced_at IS NULL AND new.local_rev IS old.local_rev AND new.sent_rev IS old.sent_rev BEGIN "
        "UPDATE links SET local_rev = IFNULL(old.local_rev, 0) + 1, "
        "version = new.version + ((old.synced_at IS NOT NULL OR IFNULL(old.sent_rev, -1) = IFNULL(old.local_rev, 0)) "
        "AND new.version = old.version) "
        "WHERE rowid = new.rowid; END");
}

} // namespace

const QStringList& LocalChangeTracking::createStatements() {
    static const QStringList statements{
        linkChangeTrigger(),
        changeTrigger(QStringLiteral("tags")),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS links_local_read_change AFTER UPDATE OF is_read, read_at "
                       "ON links WHEN new.synced_at IS NULL AND new.read_rev IS old.read_rev AND "
                       "(new.is_read IS NOT old.is_read OR new.read_at IS NOT old.read_at) BEGIN "
                       "UPDATE links SET read_rev = IFNULL(old.read_rev, 0) + 1 WHERE rowid = new.rowid; END"),
    };
    return statements;
}

QStringList LocalChangeTracking::linkTriggerUpgrade() {
    return {QStringLiteral("DROP TRIGGER IF EXISTS links_local_change"), linkChangeTrigger()};
}

QString LocalChangeTracking::pendingCondition() {
    return QStringLiteral("synced_at IS NULL");
}

QString LocalChangeTracking::readPendingCondition() {
    return QStringLiteral("IFNULL(read_rev, 0) > IFNULL(read_synced_rev, 0)");
}

} // namespace qm
