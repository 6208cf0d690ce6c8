/*
 * Answers category reads from a seeded in-memory list. Both reads record their name in calls
 * before checking for an armed failure, so failed calls are logged too. watchAll reports a failure
 * through its watch, while getById throws it inside the coroutine.
 */
#include "fakes/fake_category_repository.h"

#include <algorithm>

namespace qmtest {

using qm::CategoryEntity;

void FakeCategoryRepository::seed(const CategoryEntity& category, const QString& userId, bool deleted) {
    m_categories.append({category, userId, deleted});
}

std::shared_ptr<qm::Watch<QList<CategoryEntity>>> FakeCategoryRepository::watchAll(QString userId,
                                                                                   qm::CategoryCountScope) {
    calls.append(QStringLiteral("watchAll"));
    auto watch = qm::Watch<QList<CategoryEntity>>::create();
    try {
        failures.throwIfArmed(QStringLiteral("watchAll"));
    } catch (...) {
        watch->fail(std::current_exception());
        return watch;
    }
    // This list is a snapshot: categories seeded after the call do not reach a watch already
    // returned.
    QList<CategoryEntity> list;
    for (const StoredCategory& stored : m_categories) {
        if (stored.userId == userId && !stored.deleted && !stored.category.workspaceId())
            list.append(stored.category);
    }
    // For example, b with 5 links, C with 2 and A with 5 come out as A, b, C; full ties keep
    // seeding order.
    std::stable_sort(list.begin(), list.end(), [](const CategoryEntity& a, const CategoryEntity& b) {
        if (a.linkCount() != b.linkCount())
            return a.linkCount() > b.linkCount();
        return a.name().toLower() < b.name().toLower();
    });
    watch->set(list);
    return watch;
}

QCoro::Task<std::optional<CategoryEntity>> FakeCategoryRepository::getById(QString categoryId,
                                                                           QString userId) {
    calls.append(QStringLiteral("getById"));
    failures.throwIfArmed(QStringLiteral("getById"));
    for (const StoredCategory& stored : m_categories) {
        // Unlike watchAll, this also finds deleted categories and those in a workspace.
        if (stored.category.id() == categoryId && stored.userId == userId)
            co_return stored.category;
    }
    co_return std::nullopt;
}

} // namespace qmtest
