/*
 * Works out the filter chips and the tag cloud at each read from the link list's filter, its two
 * flags and the tag and category lists, and keeps no copy of them. A change in one of these
 * sources or in the language is passed on as the single signal changed, on which QML reads the
 * properties again. Taps write to the notifiers only, so a new selection shows once the notifier
 * reports it back. When a catalogue list has failed, its chips are left out and the tag chip falls
 * back to its general label.
 */
#include "presentation/view_models/home/home_filter_bar.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/platform_actions.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_flag_notifier.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/home/home_rules.h"

#include <QVariantMap>

namespace qm {

HomeFilterBar::HomeFilterBar(LinkListState& lists, TagCategoryState& catalogue, PlatformActions& platform,
                             QObject* parent)
    : QObject(parent), m_lists(lists), m_catalogue(catalogue), m_platform(platform) {
    follow();
}

// Every property of the bar notifies through changed, so a getter that starts to read another
// source needs a connection here, or its bindings go stale. The language counts as a source
// because tagChipLabel can return a translated text.
void HomeFilterBar::follow() {
    connect(&m_lists.filter(), &LinkFilterNotifier::changed, this, &HomeFilterBar::changed);
    connect(&m_lists.privateOnly(), &LinkFlagNotifier::changed, this, &HomeFilterBar::changed);
    connect(&m_lists.filesOnly(), &LinkFlagNotifier::changed, this, &HomeFilterBar::changed);
    connect(&m_catalogue, &TagCategoryState::tagsChanged, this, &HomeFilterBar::changed);
    connect(&m_catalogue, &TagCategoryState::categoriesChanged, this, &HomeFilterBar::changed);
    connect(&L10n::instance(), &L10n::catalogChanged, this, &HomeFilterBar::changed);
}

bool HomeFilterBar::allSelected() const {
    return home::allSelected(m_lists.filter().filter(), m_lists.privateOnly().enabled(), m_lists.filesOnly().enabled());
}

bool HomeFilterBar::favoritesSelected() const {
    return m_lists.filter().filter().favoritesOnly;
}

bool HomeFilterBar::privateSelected() const {
    return m_lists.privateOnly().enabled();
}

bool HomeFilterBar::filesSelected() const {
    return m_lists.filesOnly().enabled();
}

QVariantList HomeFilterBar::categoryChips() const {
    QVariantList chips;
    if (m_catalogue.categoriesFailed())
        return chips;
    const std::optional<QString>& current = m_lists.filter().filter().categoryId;
    for (const QVariant& item : m_catalogue.categoryItems()) {
        const QVariantMap category = item.toMap();
        const QString id = category.value(QStringLiteral("id")).toString();
        const int count = category.value(QStringLiteral("linkCount")).toInt();
        const bool selected = current && *current == id;
        // A category without links is hidden unless it is the filtered one, which must stay
        // visible so that a tap can clear it. With counts 3, 0 and 0 and the third selected, the
        // first and third get chips.
        if (count <= 0 && !selected)
            continue;
        chips.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("label"), home::categoryChipLabel(category.value(QStringLiteral("name")).toString(), count)},
            {QStringLiteral("selected"), selected}});
    }
    return chips;
}

// Names the first filtered tag in the catalogue's order, not in the filter's: with the catalogue
// a, b and the filter b, a the chip shows a.
QString HomeFilterBar::tagChipLabel() const {
    const QStringList& ids = m_lists.filter().filter().tagIds;
    if (!ids.isEmpty() && !m_catalogue.tagsFailed()) {
        for (const QVariant& item : m_catalogue.tagItems()) {
            const QVariantMap tag = item.toMap();
            if (ids.contains(tag.value(QStringLiteral("id")).toString()))
                return tag.value(QStringLiteral("name")).toString();
        }
    }
    // Reached without a tag filter, after a failed load, and when none of the filtered ids is in
    // the catalogue.
    return L10n::instance().current().filterSectionTags();
}

// Uses the same lookup as tagChipLabel, so the chip is marked as selected exactly when that method
// finds a tag to name.
bool HomeFilterBar::tagSelected() const {
    const QStringList& ids = m_lists.filter().filter().tagIds;
    if (ids.isEmpty() || m_catalogue.tagsFailed())
        return false;
    for (const QVariant& item : m_catalogue.tagItems()) {
        if (ids.contains(item.toMap().value(QStringLiteral("id")).toString()))
            return true;
    }
    return false;
}

QString HomeFilterBar::tagCloudState() const {
    return m_catalogue.tagsFailed() ? QStringLiteral("failed") : QStringLiteral("ready");
}

QVariantList HomeFilterBar::tagCloud() const {
    QVariantList shown;
    if (m_catalogue.tagsFailed())
        return shown;
    const QStringList& ids = m_lists.filter().filter().tagIds;
    // Two passes are needed: a font size depends on the largest count, which is known only after
    // all tags have been seen. Counts 10, 5 and a selected 0 give the maximum 10 and the sizes 17,
    // 14.5 and 12.
    int max = 0;
    QList<QVariantMap> tags;
    for (const QVariant& item : m_catalogue.tagItems()) {
        const QVariantMap tag = item.toMap();
        const int count = tag.value(QStringLiteral("linkCount")).toInt();
        const bool selected = ids.contains(tag.value(QStringLiteral("id")).toString());
        // Skipped tags have no links, so leaving them out cannot change the maximum.
        if (count <= 0 && !selected)
            continue;
        max = qMax(max, count);
        tags.append(tag);
    }
    for (const QVariantMap& tag : std::as_const(tags)) {
        const int count = tag.value(QStringLiteral("linkCount")).toInt();
        shown.append(QVariantMap{{QStringLiteral("id"), tag.value(QStringLiteral("id"))},
                                 {QStringLiteral("name"), tag.value(QStringLiteral("name"))},
                                 {QStringLiteral("linkCount"), count},
                                 {QStringLiteral("fontSize"), home::tagCloudFontSize(count, max)},
                                 {QStringLiteral("selected"), ids.contains(tag.value(QStringLiteral("id")).toString())}});
    }
    return shown;
}

// Asks the filter alone, so it stays true when the filtered tag is not in the catalogue or the
// tags failed to load, while tagSelected is false then.
bool HomeFilterBar::hasTagFilter() const {
    return !m_lists.filter().filter().tagIds.isEmpty();
}

void HomeFilterBar::selectAll() {
    m_platform.lightHaptic();
    // The two flags live in notifiers of their own and are switched off separately; allSelected
    // holds only when the filter and both flags are clear.
    m_lists.filter().clearFilters();
    m_lists.privateOnly().setEnabled(false);
    m_lists.filesOnly().setEnabled(false);
}

void HomeFilterBar::toggleFavorites() {
    m_platform.lightHaptic();
    m_lists.filter().toggleFavorites();
}

void HomeFilterBar::togglePrivate() {
    m_platform.lightHaptic();
    m_lists.privateOnly().toggle();
}

void HomeFilterBar::toggleFiles() {
    m_platform.lightHaptic();
    m_lists.filesOnly().toggle();
}

void HomeFilterBar::toggleCategory(const QString& categoryId) {
    m_platform.lightHaptic();
    const std::optional<QString>& current = m_lists.filter().filter().categoryId;
    // At most one category is filtered: a tap on the current one clears it, a tap on another
    // replaces it.
    if (current && *current == categoryId)
        m_lists.filter().setCategory(std::nullopt);
    else
        m_lists.filter().setCategory(categoryId);
}

void HomeFilterBar::chooseTag(const QString& tagId) {
    m_platform.lightHaptic();
    // The whole tag filter is replaced either way. With a and b filtered, a tap on a clears both,
    // and a tap on c leaves c alone.
    if (m_lists.filter().filter().tagIds.contains(tagId))
        m_lists.filter().setTagFilter({});
    else
        m_lists.filter().setTagFilter({tagId});
}

void HomeFilterBar::resetTags() {
    m_lists.filter().setTagFilter({});
}

} // namespace qm
