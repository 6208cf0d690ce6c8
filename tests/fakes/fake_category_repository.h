#pragma once

#include "fakes/fake_failure.h"

#include "domain/repositories/category_repository.h"

#include <QList>
#include <QStringList>

namespace qmtest {

// Categories in memory with a fixed link count each; watchAll answers at once with the user's live
// categories without a workspace, most links first, then by lower-cased name.
class FakeCategoryRepository final : public qm::CategoryRepository {
public:
    void seed(const qm::CategoryEntity& category, const QString& userId, bool deleted = false);

    QStringList calls;
    FakeFailures failures;

    std::shared_ptr<qm::Watch<QList<qm::CategoryEntity>>> watchAll(QString userId,
                                                                   qm::CategoryCountScope scope) override;
    QCoro::Task<std::optional<qm::CategoryEntity>> getById(QString categoryId, QString userId) override;

private:
    struct StoredCategory {
        qm::CategoryEntity category;
        QString userId;
        bool deleted = false;
    };
    QList<StoredCategory> m_categories;
};

} // namespace qmtest
