#include "data/sync/category_catalogue_refresh.h"

#include "core/utils/app_logger.h"
#include "core/utils/next_emission.h"
#include "data/database/app_database.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/sync/global_category_catalogue_pull.h"

namespace qm {

namespace {
const QString kTag = QStringLiteral("CategoryCatalogueRefresh");
}

CategoryCatalogueRefresh::CategoryCatalogueRefresh(Inputs inputs, QObject* parent)
    : QObject(parent), m_in(std::move(inputs)) {}

CategoryCatalogueRefresh::~CategoryCatalogueRefresh() {
    close();
}

void CategoryCatalogueRefresh::refresh() {
    if (m_shared->closed || !m_in.remote || !m_in.database)
        return;
    // Even the guest's turn supersedes what is under way: it belongs to a user no longer signed in.
    const quint64 generation = ++m_shared->generation;
    const std::optional<QString> userId = m_in.signedInUser ? m_in.signedInUser() : std::nullopt;
    if (!userId)
        return;
    const QString locale = m_in.locale ? m_in.locale() : QString();
    (void)pull(QPointer<CategoryCatalogueRefresh>(this), m_shared, m_in.remote, generation, locale, *userId);
}

void CategoryCatalogueRefresh::close() {
    m_shared->closed = true;
}

QCoro::Task<void> CategoryCatalogueRefresh::waitUntilIdle() {
    while (m_shared->writing > 0)
        co_await nextEmission(this, &CategoryCatalogueRefresh::becameIdle);
}

QCoro::Task<void> CategoryCatalogueRefresh::pull(QPointer<CategoryCatalogueRefresh> self,
                                                 std::shared_ptr<Shared> shared,
                                                 std::shared_ptr<MobileCategoryRemoteSource> remote,
                                                 quint64 generation, QString locale, QString userId) {
    // The categories keep their names on a failure, until the next sync pulls them.
    auto logFailure = [] {
        AppLogger::error(QStringLiteral("Pulling the category catalogue in the new language failed"), kTag,
                         {std::current_exception(), {}, {}, {}});
    };
    QList<OrderedJsonObject> rows;
    try {
        rows = co_await remote->fetchGlobalCatalogue(locale);
    } catch (...) {
        logFailure();
        co_return;
    }
    // A newer language, another user or the end of the database since the request left: this answer is out
    // of date, and the newer pull (or the next sync) writes the right names. Asked again right before the
    // write, which the reading of the stored rows comes before.
    auto current = [self, shared, generation, userId] {
        return self && !shared->closed && shared->generation == generation &&
               self->m_in.signedInUser() == userId;
    };
    if (!current())
        co_return;
    ++shared->writing;
    try {
        co_await GlobalCategoryCataloguePull::upsertGlobalCategoryCatalogue(*self->m_in.database,
                                                                            std::move(rows), userId, current);
    } catch (...) {
        logFailure();
    }
    if (--shared->writing == 0 && self)
        Q_EMIT self->becameIdle();
}

} // namespace qm
