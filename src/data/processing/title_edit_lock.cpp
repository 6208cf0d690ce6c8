/*
 * Keeps a set for quick lookup beside a list for stored order; both change only in add, which
 * drops duplicates.
 */
#include "data/processing/title_edit_lock.h"

#include "core/storage/preference_store.h"

namespace qm {

TitleEditLock& TitleEditLock::shared() {
    static TitleEditLock lock;
    return lock;
}

void TitleEditLock::bind(PreferenceStore& store) {
    m_store = &store;
    const QStringList stored = store.getStringList(preferenceKey).value_or(QStringList{});
    for (const QString& id : stored)
        add(id);
}

void TitleEditLock::mark(const QString& linkId) {
    add(linkId);
    // Marks made before bind stay in memory; the first mark after it stores them too, as the whole
    // list is written.
    if (!m_store)
        return;
    m_store->setStringList(preferenceKey, m_ids);
    m_store->sync();
}

void TitleEditLock::add(const QString& linkId) {
    if (m_idSet.contains(linkId))
        return;
    m_idSet.insert(linkId);
    m_ids.append(linkId);
}

} // namespace qm
