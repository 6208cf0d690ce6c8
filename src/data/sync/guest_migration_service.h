#pragma once

#include <QCoroTask>
#include <QString>

namespace qm {

class AppDatabase;

// Hands every row the guest owns (links, categories, tags, devices) to the user who has just signed in, in
// one transaction. The moved links and collections carry the user id as their workspace until the next
// sync run's personal workspace reconciliation moves them to the personal workspace.
class GuestMigrationService {
public:
    GuestMigrationService(AppDatabase& database, QString guestUserId);

    // The number of rows moved; 0 (and nothing changed) when `userId` is the guest itself. A failure rolls
    // every statement back and reaches the caller.
    QCoro::Task<int> migrateGuestData(QString userId);

private:
    AppDatabase& m_db;
    QString m_guestUserId;
};

} // namespace qm
