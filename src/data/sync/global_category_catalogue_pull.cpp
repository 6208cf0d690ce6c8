/*
 * Turns the server's category entries into local rows and stores them as one batch. A pull fetches
 * first, maps each entry to a companion, passes the companions through the sanitizing step, then
 * asks the caller's predicate and writes. Nothing is kept between calls. The locale normalizer and
 * the predicate factory are separate helpers: the pull calls neither, so a caller combines them
 * itself.
 */
#include "data/sync/global_category_catalogue_pull.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/json_coerce.h"
#include "data/database/app_database.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/sync/remote_row_fk_sanitize.h"

#include <QHash>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// Keys are lower case because the lookup lowers its input; the value keeps the spelling to hand
// out, so "zh_hk" gives "zh_HK".
const QHash<QString, QString>& catalogueLocales() {
    static const QHash<QString, QString> table{
        {u"en"_s, u"en"_s}, {u"de"_s, u"de"_s}, {u"fr"_s, u"fr"_s},       {u"it"_s, u"it"_s},
        {u"es"_s, u"es"_s}, {u"pt"_s, u"pt"_s}, {u"th"_s, u"th"_s},       {u"ms"_s, u"ms"_s},
        {u"vi"_s, u"vi"_s}, {u"zh"_s, u"zh"_s}, {u"zh_hk"_s, u"zh_HK"_s},
    };
    return table;
}

} // namespace

QCoro::Task<int> GlobalCategoryCataloguePull::pullGlobalCategoryCatalogue(MobileCategoryRemoteSource& remote,
                                                                          AppDatabase& db, QString locale,
                                                                          QString userId,
                                                                          StillWanted stillWanted) {
    // The locale is sent as given, without normalizing it here.
    QList<OrderedJsonObject> rows = co_await remote.fetchGlobalCatalogue(locale);
    co_return co_await upsertGlobalCategoryCatalogue(db, std::move(rows), userId, std::move(stillWanted));
}

QCoro::Task<int> GlobalCategoryCataloguePull::upsertGlobalCategoryCatalogue(AppDatabase& db,
                                                                            QList<OrderedJsonObject> rows,
                                                                            QString userId,
                                                                            StillWanted stillWanted) {
    if (rows.isEmpty())
        co_return 0;
    std::vector<CategoriesCompanion> companions;
    companions.reserve(size_t(rows.size()));
    for (const OrderedJsonObject& row : rows)
        companions.push_back(globalCatalogueRowToCompanion(row, userId, db.clock().now().toUTC()));
    companions = co_await sanitizeRemoteCategoryCompanions(db, std::move(companions));
    // Sanitizing is awaited, so the predicate is asked after it; asked earlier, its answer could
    // be outdated by the time of the write.
    if (companions.empty() || (stillWanted && !stillWanted()))
        co_return 0;
    // One batch: one transaction, one statement text reused for every row.
    co_await db.tables().upsertAll(db, companions);
    co_return int(companions.size());
}

// Colour, icon, order and version are not set here, which is how the upsert can leave a stored
// row's own values alone.
CategoriesCompanion GlobalCategoryCataloguePull::globalCatalogueRowToCompanion(const OrderedJsonObject& row,
                                                                               const QString& userId,
                                                                               const QDateTime& now) {
    CategoriesCompanion companion;
    companion.id = coerceString(row.value(u"id"));
    companion.userId = userId;
    companion.workspaceId = Value<QString>::null();
    // The key falls back to "Unnamed" and then serves as the fallback for the name, so the
    // dereference below has a value: a blank name with key "news" gives "news", both blank give
    // "Unnamed".
    const std::optional<QString> key = coerceNonBlankString(row.value(u"canonical_key"), u"Unnamed"_s);
    companion.name = *coerceNonBlankString(row.value(u"name"), key);
    companion.updatedAt = now;
    companion.isDeleted = false;
    companion.createdAt = now;
    companion.createdByDeviceId = Value<QString>::null();
    return companion;
}

GlobalCategoryCataloguePull::StillWanted
GlobalCategoryCataloguePull::whileLocaleIs(std::function<QString()> currentLocale, QString locale) {
    if (!currentLocale)
        return {};
    // Both values are moved into the closure because it is called after the fetch, when the
    // arguments of this call are gone.
    return [currentLocale = std::move(currentLocale), locale = std::move(locale)] {
        const QString now = currentLocale();
        // The comparison is exact, so both sides need the same form: "de-CH" against "de" counts
        // as a change.
        if (now == locale)
            return true;
        AppLogger::log(u"Category catalogue in \""_s + locale +
                           u"\" not stored: the interface language is now \""_s + now + u"\""_s,
                       u"CategoryCatalogue"_s);
        return false;
    };
}

QString GlobalCategoryCataloguePull::normalizeGlobalCategoryLocale(const QString& locale) {
    const QString normalized = locale.trimmed().replace(u'-', u'_');
    if (normalized.isEmpty())
        return u"en"_s;
    const QHash<QString, QString>& table = catalogueLocales();
    if (const auto it = table.constFind(normalized.toLower()); it != table.constEnd())
        return *it;
    // Reached when the whole text is not in the table. Text made only of separators, such as "-",
    // leaves no parts and gives "en".
    const QStringList parts = normalized.split(u'_', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return u"en"_s;
    const QString first = parts.front().toLower();
    if (first == u"zh"_s) {
        for (const QString& part : parts) {
            if (part.toLower() == u"hk"_s)
                return u"zh_HK"_s;
        }
    }
    // Region and script are dropped here: "pt_BR" gives "pt", "zh_TW" gives "zh", and "ja" gives
    // "en".
    return table.value(first, u"en"_s);
}

} // namespace qm
