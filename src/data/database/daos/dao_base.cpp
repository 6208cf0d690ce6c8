/*
 * Starts each object with the database as its executor; rebound() later replaces it.
 */
#include "data/database/daos/dao_base.h"

#include "data/database/app_database.h"

namespace qm {

DaoBase::DaoBase(AppDatabase& database) : m_database(&database), m_executor(&database) {}

TableAccess& DaoBase::tables() const {
    return m_database->tables();
}

} // namespace qm
