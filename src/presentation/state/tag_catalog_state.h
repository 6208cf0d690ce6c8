#pragma once

#include "domain/entities/tag_entity.h"
#include "domain/repositories/watch.h"

#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>

namespace qm {

class CurrentUser;
class TagRepository;

// Which tags a catalogue lists: those of one workspace, with or without the tags that have none.
struct TagCatalogKey {
    bool includeNullWorkspace = false;
    QString workspaceId;

    friend bool operator==(const TagCatalogKey&, const TagCatalogKey&) = default;
};

// The live tags of one catalogue key, by name, whatever workspace is active (the editor of a link in
// another workspace offers that workspace's tags). Follows the tag tables and the current user.
class TagCatalogState : public QObject {
    Q_OBJECT
public:
    TagCatalogState(TagCatalogKey key, TagRepository& tags, CurrentUser& user, QObject* parent = nullptr);
    ~TagCatalogState() override;

    const TagCatalogKey& key() const { return m_key; }
    bool hasValue() const { return m_hasValue; }
    const QList<TagEntity>& tags() const { return m_tags; }
    const std::exception_ptr& error() const { return m_error; }

Q_SIGNALS:
    void changed();

private:
    void subscribe();

    TagCatalogKey m_key;
    TagRepository& m_repository;
    bool m_hasValue = false;
    QList<TagEntity> m_tags;
    std::exception_ptr m_error;
    std::shared_ptr<Watch<QList<TagEntity>>> m_watch;
};

} // namespace qm
