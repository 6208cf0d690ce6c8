#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qm {

class QueryExecutor;

// `held_links`: the links the device keeps for a user who is not signed in, each carrying a change that
// user made and the server has not confirmed (user id per link). Such a row waits for its own user:
// another user's sync neither sends it, nor writes the server's copy over it, nor removes it with a
// workspace that user cannot reach; the user's next sign-in releases it. A hold goes with its link row.
class HeldLinks {
public:
    // The table and the trigger that drops the hold of a deleted link, in the order they are sent.
    static const QStringList& createStatements();
    // A condition on a row of `links` (unaliased): no hold is on it.
    static QString notHeld();
    // A condition on a row of `links` (unaliased) with one bound value, the current user's id: no other
    // user's hold is on it. Such a row is that user's alone until their next sign-in.
    static QString notHeldForAnother();
    static QCoro::Task<QSet<QString>> ids(QueryExecutor& db);
};

} // namespace qm
