/*
 * Keeps the tags chosen in an input field and derives suggestions for the typed text from a
 * catalogue. Nothing derived is stored: matches() filters and sorts the catalogue on each call, so
 * suggestionsChanged() has to follow a change of the query, the catalogue or the chosen tags.
 * submit() and pick() add through addTag(), which keeps out duplicates and empties the input.
 * edited() marks real additions and removals only; the initial tags do not emit it.
 */
#include "presentation/view_models/link_editor/tag_input_model.h"

#include "domain/entities/user_entity.h"

#include <QUuid>
#include <QVariantMap>

#include <algorithm>

namespace qm {

namespace {

// Either comparison is enough, as they differ for some letters: the two small sigmas, σ and ς,
// match by case folding but not by toLower().
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0 || a.toLower() == b.toLower();
}

} // namespace

TagInputModel::TagInputModel(Now now, QObject* parent) : QObject(parent), m_now(std::move(now)) {}

void TagInputModel::setInitialTags(const QList<TagEntity>& tags) {
    // Even an empty first list counts as taken, so a later call cannot overwrite what the user has
    // chosen since.
    if (m_initialTaken)
        return;
    m_initialTaken = true;
    m_tags = tags;
    Q_EMIT tagsChanged();
    Q_EMIT suggestionsChanged();
}

void TagInputModel::setCatalogue(const QList<TagEntity>& catalogue) {
    m_catalogue = catalogue;
    Q_EMIT suggestionsChanged();
}

bool TagInputModel::isChosen(const QString& id) const {
    return std::any_of(m_tags.begin(), m_tags.end(), [&](const TagEntity& t) { return t.id() == id; });
}

QList<TagEntity> TagInputModel::matches() const {
    const QString q = m_query.trimmed().toLower();
    if (q.size() < kMinQueryLength || m_suggestionsClosed)
        return {};
    QList<TagEntity> found;
    for (const TagEntity& tag : m_catalogue) {
        if (tag.name().toLower().contains(q))
            found.append(tag);
    }
    // For "ar" with Calendar chosen, the order is Calendar, Archive, Art, Market: the chosen one,
    // those starting with the query, then the rest. Equal names keep their catalogue order.
    std::stable_sort(found.begin(), found.end(), [&](const TagEntity& a, const TagEntity& b) {
        const bool aChosen = isChosen(a.id());
        const bool bChosen = isChosen(b.id());
        if (aChosen != bChosen)
            return aChosen;
        const QString an = a.name().toLower();
        const QString bn = b.name().toLower();
        const bool aStarts = an.startsWith(q);
        const bool bStarts = bn.startsWith(q);
        if (aStarts != bStarts)
            return aStarts;
        return an < bn;
    });
    return found;
}

QVariantList TagInputModel::chipItems() const {
    QVariantList items;
    for (const TagEntity& tag : m_tags)
        items.append(QVariantMap{{QStringLiteral("id"), tag.id()}, {QStringLiteral("name"), tag.name()}});
    return items;
}

QVariantList TagInputModel::suggestionItems() const {
    const QString q = m_query.trimmed();
    QVariantList items;
    for (const TagEntity& tag : matches()) {
        const QString& name = tag.name();
        // For the query "ar", Market is found at 1 and split into "M", "ar" and "ket".
        const qsizetype at = name.toLower().indexOf(q.toLower());
        QVariantMap item{{QStringLiteral("id"), tag.id()},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("chosen"), isChosen(tag.id())}};
        // Lower-casing can change a name's length (rare scripts); then the name is shown whole.
        if (at >= 0 && name.toLower().size() == name.size()) {
            item.insert(QStringLiteral("before"), name.left(at));
            item.insert(QStringLiteral("match"), name.mid(at, q.size()));
            item.insert(QStringLiteral("after"), name.mid(at + q.size()));
        } else {
            item.insert(QStringLiteral("before"), name);
            item.insert(QStringLiteral("match"), QString());
            item.insert(QStringLiteral("after"), QString());
        }
        items.append(item);
    }
    return items;
}

void TagInputModel::setQuery(const QString& text) {
    // Emitted before the early return, so typing that leaves the trimmed query unchanged, such as
    // an added space, is still announced.
    Q_EMIT typed();
    const QString trimmed = text.trimmed();
    // After closeSuggestions() the same text does not return here, and so opens the suggestions
    // again.
    if (trimmed == m_query && !m_suggestionsClosed)
        return;
    m_query = trimmed;
    m_suggestionsClosed = false;
    Q_EMIT suggestionsChanged();
}

bool TagInputModel::closeSuggestions() {
    if (m_suggestionsClosed || matches().isEmpty())
        return false;
    m_suggestionsClosed = true;
    Q_EMIT suggestionsChanged();
    return true;
}

void TagInputModel::clearInput() {
    m_query.clear();
    m_suggestionsClosed = false;
    Q_EMIT inputCleared();
    Q_EMIT suggestionsChanged();
}

void TagInputModel::addTag(const TagEntity& tag) {
    const bool present = std::any_of(m_tags.begin(), m_tags.end(), [&](const TagEntity& t) {
        return t.id() == tag.id() || sameName(t.name(), tag.name());
    });
    // The tag is added before clearInput(), whose suggestionsChanged() may make a listener read
    // the chosen tags. A duplicate still empties the input.
    if (!present)
        m_tags.append(tag);
    clearInput();
    if (!present) {
        Q_EMIT tagsChanged();
        Q_EMIT edited();
    }
}

void TagInputModel::submit(const QString& text) {
    QString name = text.trimmed();
    if (name.size() > kMaxTagLength) {
        // Cut on a character boundary: half of a surrogate pair is no character.
        qsizetype end = kMaxTagLength;
        // If the unit at index 63 is the first half of a pair, the cut moves to 63 units and the
        // whole character is dropped.
        if (name.at(end - 1).isHighSurrogate())
            --end;
        // Trimmed again because the cut can leave a space at the end.
        name = name.left(end).trimmed();
    }
    if (name.isEmpty())
        return;
    // Looks at the chosen tags first, since a provisional one need not be in the catalogue.
    if (std::any_of(m_tags.begin(), m_tags.end(), [&](const TagEntity& t) { return sameName(t.name(), name); })) {
        clearInput();
        return;
    }
    const auto existing = std::find_if(m_catalogue.begin(), m_catalogue.end(),
                                       [&](const TagEntity& t) { return sameName(t.name(), name); });
    if (existing != m_catalogue.end()) {
        addTag(*existing);
        return;
    }
    // A provisional tag gets a fresh id and the guest user. The clock is tested because calling an
    // empty std::function throws.
    addTag(TagEntity({QUuid::createUuid().toString(QUuid::WithoutBraces), kGuestUserId, name,
                      m_now ? m_now() : QDateTime::currentDateTimeUtc(), m_workspaceId, 0}));
}

void TagInputModel::pick(const QString& tagId) {
    // Returns before addTag(), so the typed text stays; an id the catalogue lacks has no effect
    // either.
    if (isChosen(tagId))
        return;
    const auto found = std::find_if(m_catalogue.begin(), m_catalogue.end(),
                                    [&](const TagEntity& t) { return t.id() == tagId; });
    if (found != m_catalogue.end())
        addTag(*found);
}

void TagInputModel::remove(const QString& tagId) {
    const qsizetype before = m_tags.size();
    m_tags.removeIf([&](const TagEntity& t) { return t.id() == tagId; });
    Q_EMIT tagsChanged();
    // The chosen mark and the order of the suggestions depend on m_tags.
    Q_EMIT suggestionsChanged();
    // An unknown id removes nothing and so is not reported as an edit.
    if (m_tags.size() != before)
        Q_EMIT edited();
}

} // namespace qm
