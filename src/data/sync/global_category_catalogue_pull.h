#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/database/tables/categories_table.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace qm {

class AppDatabase;
class MobileCategoryRemoteSource;

// The server's category catalogue, stored locally in the interface language (read-only for the client).
class GlobalCategoryCataloguePull {
public:
    // Asked once more right before the rows are written, with nothing awaited in between, so that writes
    // land in the order of their answers to it: false writes nothing (the answer was overtaken, e.g. by a
    // change of the interface language, and a newer pull writes the right names). None writes always.
    using StillWanted = std::function<bool()>;

    // Fetches the catalogue in `locale` and stores it; the number of rows written.
    static QCoro::Task<int> pullGlobalCategoryCatalogue(MobileCategoryRemoteSource& remote, AppDatabase& db,
                                                        QString locale, QString userId,
                                                        StillWanted stillWanted = {});
    // Inserts new entries and renames stored ones in one batch, keeping their colour, icon, order,
    // deletion time and version; the number of rows written (0 for an empty catalogue, which writes nothing).
    static QCoro::Task<int> upsertGlobalCategoryCatalogue(AppDatabase& db, QList<OrderedJsonObject> rows,
                                                          QString userId, StillWanted stillWanted = {});
    // Wanted while `currentLocale` still gives `locale`: a catalogue fetched in a language the interface
    // has left since would write the old names over those of the newer language.
    static StillWanted whileLocaleIs(std::function<QString()> currentLocale, QString locale);
    // The local row of a catalogue entry, stamped `now` (created and updated).
    static CategoriesCompanion globalCatalogueRowToCompanion(const OrderedJsonObject& row,
                                                             const QString& userId, const QDateTime& now);
    // The catalogue's locale for an interface locale: "de-CH" -> "de", "zh_Hant_HK" -> "zh_HK", unknown ->
    // "en".
    static QString normalizeGlobalCategoryLocale(const QString& locale);
};

} // namespace qm
