#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace qm {

class PreferenceStore;

// The links whose title the user set by hand. Enrichment, the processing poll and every sync keep such a
// title against a server title. Ids are only ever added, and survive restarts through the preference
// "title_user_set_ids". Only the event loop touches it.
class TitleEditLock {
public:
    static inline const QString preferenceKey = QStringLiteral("title_user_set_ids");

    TitleEditLock() = default;
    TitleEditLock(const TitleEditLock&) = delete;
    TitleEditLock& operator=(const TitleEditLock&) = delete;

    // The process-wide lock that the application uses.
    static TitleEditLock& shared();

    // Once at start-up, after the store has opened: adds the stored ids and writes later marks there.
    // The store must outlive this lock's use of it (the application keeps it for the process).
    void bind(PreferenceStore& store);
    bool isSet(const QString& linkId) const { return m_idSet.contains(linkId); }
    // Locks the title of the link. With a bound store the whole list is written and flushed (a flush
    // failure throws StorageException; the lock still holds for this process).
    void mark(const QString& linkId);
    // In insertion order.
    const QStringList& ids() const { return m_ids; }

private:
    void add(const QString& linkId);

    QStringList m_ids;
    QSet<QString> m_idSet;
    PreferenceStore* m_store = nullptr;
};

} // namespace qm
