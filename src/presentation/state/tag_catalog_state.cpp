/*
 * Mirrors the repository's tag watch for one fixed key and subscribes again when the current user
 * changes. The last good list stays in m_tags through an error or until a new watch delivers.
 */
#include "presentation/state/tag_catalog_state.h"

#include "domain/repositories/tag_repository.h"
#include "presentation/state/current_user.h"

namespace qm {

TagCatalogState::TagCatalogState(TagCatalogKey key, TagRepository& tags, CurrentUser& user, QObject* parent)
    : QObject(parent), m_key(std::move(key)), m_repository(tags) {
    connect(&user, &CurrentUser::changed, this, &TagCatalogState::subscribe);
    subscribe();
}

TagCatalogState::~TagCatalogState() = default;

void TagCatalogState::subscribe() {
    if (m_watch)
        m_watch->disconnect(this);
    m_watch = m_repository.watchAll(m_key.includeNullWorkspace, m_key.workspaceId);
    auto onTags = [this] {
        m_error = m_watch->error();
        if (m_watch->hasValue() && !m_error) {
            m_tags = m_watch->current();
            m_hasValue = true;
        }
        Q_EMIT changed();
    };
    connect(m_watch.get(), &WatchBase::changed, this, onTags);
    // A value or error already present at connection time sends no signal, so it is taken over by
    // hand.
    if (m_watch->hasValue() || m_watch->error())
        onTags();
}

} // namespace qm
