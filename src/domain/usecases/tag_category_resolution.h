#pragma once

#include "domain/entities/category_entity.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class CategoryRepository;
class Clock;
class TagRepository;

// Resolution of free-text tag and category names (from enrichment results or the link editor) to ids of
// existing rows. Names match ignoring case (full lower-casing) and surrounding white space. The repositories
// and the clock must outlive the calls.

// One tag id per distinct non-blank name, in order of first occurrence: an existing live tag of the scope
// whose whole name matches, else a new tag (the trimmed name as typed, owned by `userId`, in `workspaceId`).
// A save that loses a race on the unique name key is answered by matching again once. Tags created for
// earlier names stay when a later one fails.
QCoro::Task<QStringList> resolveOrCreateTagIds(QStringList names, TagRepository& tags, QString userId,
                                               std::optional<QString> workspaceId, bool includeNullWorkspace,
                                               Clock& clock);

// Tags without a workspace belong to the personal space: true for no workspace, an empty one or the
// personal workspace (whose id is the user id).
bool includeLegacyNullTags(const std::optional<QString>& workspaceId, const QString& personalWorkspaceId);

// The ids of `first`, then those of `second`, each once, empty ids left out.
QStringList unionLinkTagIds(const QStringList& first, const QStringList& second);

// The suggested id when the user has that category (deleted or not), else the id of the existing category
// matching the suggested name, else nothing. Never creates a category.
QCoro::Task<std::optional<QString>> resolveEnrichmentCategoryId(CategoryRepository& categories,
                                                                std::optional<QString> suggestedName,
                                                                std::optional<QString> suggestedId,
                                                                QString userId);

// The id of the user's live category without a workspace that matches the name; with several, the one
// with most links.
QCoro::Task<std::optional<QString>> resolveExistingCategoryId(CategoryRepository& categories, QString name,
                                                              QString userId);

// The first category without a workspace whose trimmed, lower-cased name equals the name's; nothing for a
// blank name.
std::optional<CategoryEntity> matchCategoryInWorkspace(const QList<CategoryEntity>& categories,
                                                       const QString& name);

} // namespace qm
