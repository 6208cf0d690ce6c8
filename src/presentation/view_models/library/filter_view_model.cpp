/*
 * Turns taps and quick-search text into changes of the shared filter state, and that state
 * together with the catalogue into chip rows. A tap does not edit a chip: it changes a notifier,
 * whose changed signal runs the rebuild methods connected in wire, and these hand complete lists
 * to the chip models. Only the search texts and the section names are kept here as state of the
 * screen's own. The notifiers and the catalogue are held by reference, so they must outlive this
 * object.
 */
#include "presentation/view_models/library/filter_view_model.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/navigator.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_flag_notifier.h"
#include "presentation/state/tag_category_state.h"

#include <QLocale>

#include <algorithm>

namespace qm {

namespace {

const AppLocalizations& texts() {
    return L10n::instance().current();
}

// Matches exactly and by case. The keys must stay the same as those rebuildContentTypes gives its
// chips, because an unknown key ends as nullopt, just like the "all" chip, and would clear the
// type.
std::optional<ContentType> contentTypeOf(const QString& key) {
    if (key == u"link")
        return ContentType::link;
    if (key == u"video")
        return ContentType::video;
    if (key == u"image")
        return ContentType::image;
    if (key == u"text")
        return ContentType::text;
    return std::nullopt;
}

// Lower-cased and trimmed: what a section's quick search compares names with.
QString needleOf(const QString& search) {
    return search.trimmed().toLower();
}

// Counts UTF-16 units, not visible characters. If an emoji fills units 200 and 201, the plain cut
// would keep only its first half, so that half is dropped too and 199 units remain. Text within
// the limit is returned unchanged.
QString cutSearch(const QString& text) {
    QString cut = text.left(FilterViewModel::kMaxSearchLength);
    if (cut.size() < text.size() && !cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

} // namespace

FilterViewModel::FilterViewModel(const ScreenServices& services, Filters filters,
                                 std::shared_ptr<Navigator> navigator, QObject* parent)
    : ViewModel(services, parent), m_filter(filters.filter), m_privateOnly(filters.privateOnly),
      m_sort(filters.sort), m_catalog(filters.catalog), m_navigator(std::move(navigator)) {
    wire();
}

FilterViewModel::FilterViewModel(Prompter& prompter, PlatformActions& platform, Filters filters,
                                 std::shared_ptr<Navigator> navigator, QObject* parent)
    : ViewModel(prompter, platform, parent), m_filter(filters.filter), m_privateOnly(filters.privateOnly),
      m_sort(filters.sort), m_catalog(filters.catalog), m_navigator(std::move(navigator)) {
    wire();
}

FilterViewModel::~FilterViewModel() = default;

// Both constructors end here. The connections report later changes only, so the three rebuilds at
// the end fill the rows from what the filter and the catalogue hold already.
void FilterViewModel::wire() {
    // The rows are rebuilt before filterChanged goes out, so a handler of that signal finds the
    // chips matching the new filter.
    connect(&m_filter, &LinkFilterNotifier::changed, this, [this] {
        rebuildContentTypes();
        rebuildCategories();
        rebuildTags();
        Q_EMIT filterChanged();
    });
    connect(&m_privateOnly, &LinkFlagNotifier::changed, this, &FilterViewModel::privateOnlyChanged);
    connect(&m_catalog, &TagCategoryState::categoriesChanged, this, &FilterViewModel::rebuildCategories);
    connect(&m_catalog, &TagCategoryState::tagsChanged, this, &FilterViewModel::rebuildTags);
    // Tags are left out because their chips carry only stored names. filterChanged is needed for
    // activeFilterText, which is a localized text.
    connect(&L10n::instance(), &L10n::catalogChanged, this, [this] {
        rebuildContentTypes();
        rebuildCategories();
        Q_EMIT filterChanged();
    });
    rebuildContentTypes();
    rebuildCategories();
    rebuildTags();
}

bool FilterViewModel::favoritesOnly() const {
    return m_filter.filter().favoritesOnly;
}

bool FilterViewModel::privateOnly() const {
    return m_privateOnly.enabled();
}

int FilterViewModel::activeFilterCount() const {
    return m_filter.filter().activeFilterCount();
}

QString FilterViewModel::activeFilterText() const {
    const int count = activeFilterCount();
    return count > 0 ? texts().filterActiveCount(count) : QString();
}

// The field stays visible on "noMatch"; without it the user could not correct the search that
// emptied the row.
bool FilterViewModel::categorySearchVisible() const {
    return m_categorySection == u"chips" || m_categorySection == u"noMatch";
}

bool FilterViewModel::tagSearchVisible() const {
    return m_tagSection == u"chips" || m_tagSection == u"noMatch";
}

void FilterViewModel::setCategorySearch(const QString& text) {
    const QString cut = cutSearch(text);
    if (cut == m_categorySearch)
        return;
    // The text is stored first because the rebuild reads it. The rebuild also emits
    // categoriesChanged, which is the notify signal of categorySearch, so no separate signal is
    // sent.
    m_categorySearch = cut;
    rebuildCategories();
}

void FilterViewModel::setTagSearch(const QString& text) {
    const QString cut = cutSearch(text);
    if (cut == m_tagSearch)
        return;
    m_tagSearch = cut;
    rebuildTags();
}

void FilterViewModel::tap(const std::function<void()>& change) {
    platform().lightHaptic();
    change();
}

void FilterViewModel::toggleFavorites() {
    tap([this] { m_filter.toggleFavorites(); });
}

void FilterViewModel::togglePrivateOnly() {
    tap([this] { m_privateOnly.toggle(); });
}

// With video set, tapping "video" passes nullopt and tapping "image" passes image. The chips
// follow through the filter's changed signal.
void FilterViewModel::chooseContentType(const QString& key) {
    tap([this, key] {
        const std::optional<ContentType> tapped = contentTypeOf(key);
        // The selected chip unselects itself; "all" always ends with no type.
        const bool selected = tapped && m_filter.filter().contentType == tapped;
        m_filter.setContentType(selected ? std::nullopt : tapped);
    });
}

void FilterViewModel::chooseCategory(const QString& categoryId) {
    tap([this, categoryId] {
        // An empty id and a second tap on the current category both end as nullopt, so the filter
        // is not given an empty string as a category.
        const bool selected = !categoryId.isEmpty() && m_filter.filter().categoryId == categoryId;
        m_filter.setCategory(categoryId.isEmpty() || selected ? std::nullopt : std::optional<QString>(categoryId));
    });
}

void FilterViewModel::chooseTag(const QString& tagId) {
    // The tag row has no "all" chip, so an empty id stands for no choice and is dropped before the
    // haptic feedback.
    if (tagId.isEmpty())
        return;
    tap([this, tagId] {
        const bool selected = m_filter.filter().tagIds.contains(tagId);
        // The whole tag list is replaced. With a and b set, tapping a clears both, while tapping c
        // leaves only c.
        m_filter.setTagFilter(selected ? QStringList() : QStringList{tagId});
    });
}

void FilterViewModel::resetAll() {
    tap([this] {
        // The private-only switch and the sort order are held by notifiers of their own, so each
        // is reset by its own call.
        m_filter.clearFilters();
        m_privateOnly.setEnabled(false);
        m_sort.setSort(LinkSort{.direction = SortDirection::descending, .field = LinkSortField::createdAt});
    });
}

void FilterViewModel::apply() {
    // The taps have already changed the shared filter, so there is nothing to commit. Without a
    // navigator the call does nothing.
    if (m_navigator)
        m_navigator->pop();
}

QString FilterViewModel::sectionTitle(const QString& text) const {
    // QLocale is used because upper-casing can depend on the language, such as the dotted capital
    // of a Turkish i; the locale is the one chosen in the app, not the system's.
    return QLocale(L10n::instance().localeName()).toUpper(text);
}

qreal FilterViewModel::tagFontSize(int linkCount, int largestCount) {
    // Guards the division below. With a largest count of 20, a tag with 5 links gets 12 + 5 × 5 /
    // 20 = 13.25 and the largest gets 17; a negative count is treated as 0 and gets 12.
    if (largestCount <= 0)
        return 12;
    return 12 + 5 * qreal(std::max(0, linkCount)) / qreal(largestCount);
}

void FilterViewModel::rebuildContentTypes() {
    const std::optional<ContentType> current = m_filter.filter().contentType;
    const AppLocalizations& t = texts();
    // The keys and their order are the same on each call, so after the first one setChips updates
    // only the rows whose label or selection differs and the views keep their place.
    m_contentTypes.setChips({
        {QString(), t.filterAll(), QStringLiteral("select_all"), !current},
        {QStringLiteral("link"), t.filterContentLinks(), QStringLiteral("link"), current == ContentType::link},
        {QStringLiteral("video"), t.filterContentVideos(), QStringLiteral("play_circle_outline"),
         current == ContentType::video},
        {QStringLiteral("image"), t.filterContentImages(), QStringLiteral("image"), current == ContentType::image},
        {QStringLiteral("text"), t.filterContentText(), QStringLiteral("description"),
         current == ContentType::text},
    });
}

void FilterViewModel::rebuildCategories() {
    QString section;
    QList<FilterChip> chips;
    const std::optional<QString>& current = m_filter.filter().categoryId;
    // The order of the checks decides the section: a catalogue that is not loaded counts as
    // "loading" even if it also reports an error. In both cases the chip list stays empty, which
    // clears the row.
    if (!m_catalog.categoriesLoaded()) {
        section = QStringLiteral("loading");
    } else if (m_catalog.categoriesError()) {
        section = QStringLiteral("error");
    } else if (m_catalog.categories().isEmpty()) {
        section = QStringLiteral("empty");
        chips.append({QString(), texts().filterAll(), QString(), !current});
    } else {
        const QString needle = needleOf(m_categorySearch);
        // The "all" chip is left out during a search. Otherwise the list would never be empty and
        // "noMatch" below could not be reached.
        if (needle.isEmpty())
            chips.append({QString(), texts().filterAll(), QString(), !current});
        for (const CategoryEntity& category : m_catalog.categories()) {
            if (!needle.isEmpty() && !category.name().toLower().contains(needle))
                continue;
            chips.append({category.id(), category.name(), QString(), current == category.id()});
        }
        // Decided before the list is moved into the model, since chips must not be read for its
        // content afterwards.
        section = chips.isEmpty() ? QStringLiteral("noMatch") : QStringLiteral("chips");
    }
    m_categories.setChips(std::move(chips));
    if (section != m_categorySection)
        m_categorySection = section;
    // Sent even if the section name is unchanged, because the search text is announced by the same
    // signal.
    Q_EMIT categoriesChanged();
}

void FilterViewModel::rebuildTags() {
    QString section;
    QList<FilterChip> chips;
    if (!m_catalog.tagsLoaded()) {
        section = QStringLiteral("loading");
    } else if (m_catalog.tagsError()) {
        section = QStringLiteral("error");
    } else if (m_catalog.tags().isEmpty()) {
        section = QStringLiteral("empty");
    } else {
        const QString needle = needleOf(m_tagSearch);
        // Collected in a pass of its own because the font sizes depend on the largest count among
        // the tags shown. A tag with 10 links is drawn at 13.25 beside one with 40; once a search
        // hides the larger one it becomes the maximum and grows to 17.
        QList<const TagEntity*> shown;
        for (const TagEntity& tag : m_catalog.tags())
            if (needle.isEmpty() || tag.name().toLower().contains(needle))
                shown.append(&tag);
        int largest = 0;
        for (const TagEntity* tag : shown)
            largest = std::max(largest, tag->linkCount());
        const QStringList& selected = m_filter.filter().tagIds;
        for (const TagEntity* tag : shown)
            chips.append({tag->id(), tag->name(), QString(), selected.contains(tag->id()),
                          tagFontSize(tag->linkCount(), largest)});
        section = chips.isEmpty() ? QStringLiteral("noMatch") : QStringLiteral("chips");
    }
    // A changed link count can alter the sizes of other tags too, but the keys stay the same, so
    // only the affected rows are redrawn.
    m_tags.setChips(std::move(chips));
    m_tagSection = section;
    Q_EMIT tagsChanged();
}

} // namespace qm
