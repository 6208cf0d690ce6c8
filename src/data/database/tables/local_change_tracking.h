#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// Which rows of `links` and `tags` carry a change the server has not acknowledged, tracked exactly.
//
// Every local write leaves the row unconfirmed (synced_at NULL); a trigger then raises the row's change
// counter (`local_rev`) and, for the first change after a confirmation, its `version`, so that the edit
// outranks the server row it was made on. A push remembers the counter of each row it sends and confirms a
// row only while the counter is unchanged: an edit made while the push was on its way stays pending,
// whatever the clocks say. A push of links that failed (the server may have taken it without answering)
// leaves `sent_rev` at the counter it sent, so the next change of such a row raises the version again.
// Read marks of links have their own pair of counters (`read_rev` raised by a
// local change of is_read/read_at, `read_synced_rev` the one the server acknowledged), since they travel on
// their own channel. The counters have no SQL default (NULL reads as 0), so a replacing write by primary
// key never resets them.
class LocalChangeTracking {
public:
    // The triggers, in the order they are sent.
    static const QStringList& createStatements();
    // Rows whose own change waits for the server, as an SQL condition over `links` or `tags`: what the push
    // sends. A write the program makes that is not a change of the row (a processing state, a check's
    // result) leaves the confirmation as it was and does not count, whatever it does to `updated_at`.
    static QString pendingCondition();
    // Rows whose read mark waits for the server, as an SQL condition over `links`.
    static QString readPendingCondition();
    // Statements of an upgrade from a schema whose link trigger did not know `sent_rev`.
    static QStringList linkTriggerUpgrade();
};

} // namespace qm
