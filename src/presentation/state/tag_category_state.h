#pragma once

#include "domain/entities/category_entity.h"
#include "domain/entities/tag_entity.h"
#include "domain/repositories/watch.h"
#include "presentation/state/workspace_scope.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>

namespace qm {

class ActiveWorkspace;
class CategoryRepository;
class CurrentUser;
class Database;
class DisplayPreferences;
class TagRepository;
class WorkspaceLists;

// The tags and categories of the workspace the user works in, scoped like the link list: a team gives
// its own tags only, the personal workspace its tags plus those without a workspace. Categories are the
// user's categories without a workspace, with their links counted in the scope, most links first.
// Both follow the user and the scope, and are read again after writes to the link tables (followDatabase),
// so that the counts shown stay true.
class TagCategoryState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tags and categories belong to the application state")
    // Each an object with "id", "name" and "linkCount"; categories also with "color" and "icon" (empty
    // when none).
    Q_PROPERTY(QVariantList tags READ tagItems NOTIFY tagsChanged)
    Q_PROPERTY(QVariantList categories READ categoryItems NOTIFY categoriesChanged)
    Q_PROPERTY(bool tagsFailed READ tagsFailed NOTIFY tagsChanged)
    Q_PROPERTY(bool categoriesFailed READ categoriesFailed NOTIFY categoriesChanged)
public:
    TagCategoryState(TagRepository& tags, CategoryRepository& categories, CurrentUser& user,
                     ActiveWorkspace& active, WorkspaceLists& workspaces, QObject* parent = nullptr);
    ~TagCategoryState() override;

    const QList<TagEntity>& tags() const { return m_tags; }
    const QList<CategoryEntity>& categories() const { return m_categories; }
    const std::exception_ptr& tagsError() const { return m_tagsError; }
    const std::exception_ptr& categoriesError() const { return m_categoriesError; }
    WorkspaceScope scope() const;
    QVariantList tagItems() const;
    QVariantList categoryItems() const;
    bool tagsFailed() const { return static_cast<bool>(m_tagsError); }
    bool categoriesFailed() const { return static_cast<bool>(m_categoriesError); }

    // Every workspace id gives the categories of the active scope: the catalogue is the user's, only
    // its counts are scoped.
    const QList<CategoryEntity>& categoriesForWorkspace(const QString& workspaceId) const;

    // Reads both lists again after every committed write to links or their tags.
    void followDatabase(Database& database);
    // Reads the categories again when the interface language changes (their shown names follow it).
    void followLanguage(DisplayPreferences& display);
    // Reads both lists again (a change of the interface language, a write elsewhere).
    void refresh();

    // Whether a list (or its failure) has arrived since the state was made; a refresh keeps it shown.
    bool tagsLoaded() const { return m_tagsLoaded; }
    bool categoriesLoaded() const { return m_categoriesLoaded; }

Q_SIGNALS:
    void tagsChanged();
    void categoriesChanged();

private:
    void subscribe();

    TagRepository& m_tagRepository;
    CategoryRepository& m_categoryRepository;
    CurrentUser& m_user;
    ActiveWorkspace& m_active;
    WorkspaceLists& m_workspaces;
    QList<TagEntity> m_tags;
    QList<CategoryEntity> m_categories;
    std::exception_ptr m_tagsError;
    std::exception_ptr m_categoriesError;
    std::shared_ptr<Watch<QList<TagEntity>>> m_tagWatch;
    std::shared_ptr<Watch<QList<CategoryEntity>>> m_categoryWatch;
    std::optional<std::pair<QString, WorkspaceScope>> m_subscribedFor;
    bool m_tagsLoaded = false;
    bool m_categoriesLoaded = false;
};

// Replaces the tags of a link. Its state: done, loading or error (the failure stays here and is not
// thrown to the caller).
class TagActionsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tag actions belong to the application state")
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool failed READ isFailed NOTIFY changed)
public:
    enum class Status { done, loading, error };

    explicit TagActionsNotifier(TagRepository& tags, QObject* parent = nullptr);

    Status status() const { return m_status; }
    const std::exception_ptr& error() const { return m_error; }
    bool isBusy() const { return m_status == Status::loading; }
    bool isFailed() const { return m_status == Status::error; }

    // Exactly these tags on the link afterwards, in one transaction; completes when the state is final.
    QCoro::Task<void> setTagsForLink(QString linkId, QStringList tagIds);

Q_SIGNALS:
    void changed();

private:
    void setStatus(Status status, std::exception_ptr error = {});

    TagRepository& m_tags;
    Status m_status = Status::done;
    std::exception_ptr m_error;
};

} // namespace qm
