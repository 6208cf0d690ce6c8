#pragma once

#include "data/database/connection/sql_value.h"

#include <QStringList>

namespace qmtest {

// Each row of a query result as "a|b|c" (NULL as "NULL"), for comparing what a database holds.
inline QStringList sqlRowsAsText(const qm::SqlResult& result) {
    QStringList out;
    for (size_t r = 0; r < result.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < result.columnCount(); ++c) {
            const qm::SqlValue& cell = result.at(r, c);
            cells << (qm::isNull(cell) ? QStringLiteral("NULL") : qm::sqlValueText(cell));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace qmtest
