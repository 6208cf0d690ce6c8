#pragma once

#include "domain/entities/category_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

// Where the link counts of listed categories are taken. Without a workspace: all the user's links.
struct CategoryCountScope {
    std::optional<QString> countWorkspaceId;
    bool countIncludeNullWorkspace = false;
};

// Categories in the local database, with link counts.
class CategoryRepository {
public:
    virtual ~CategoryRepository() = default;

    // The user's live categories without a workspace, each with its live links counted in the scope, most
    // links first, then by lower-cased name.
    virtual std::shared_ptr<Watch<QList<CategoryEntity>>> watchAll(QString userId,
                                                                   CategoryCountScope scope) = 0;
    // The user's category, deleted or not, with its count over all the user's live links.
    // DatabaseException "Failed to get category by id".
    virtual QCoro::Task<std::optional<CategoryEntity>> getById(QString categoryId, QString userId) = 0;
};

} // namespace qm
