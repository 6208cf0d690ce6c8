#pragma once

#include "presentation/base/view_model.h"
#include "presentation/view_models/library/filter_chip_list_model.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace qm {

class LinkFilterNotifier;
class LinkFlagNotifier;
class LinkSortNotifier;
class Navigator;
class ScreenServices;
class TagCategoryState;

// The filter screen. Every control changes the shared list filters at once (the home list behind is
// already narrowed when the user returns); Apply only closes the screen and Reset All clears the filter,
// turns the private-only switch off and restores newest first, leaving the files-only flag alone.
//
// Favourites exclude the other choices: turning them on clears the category, the content type and the tag;
// choosing a category or a tag turns them off; a content type keeps them. One tag at most is chosen here.
//
// The category and tag sections each have a quick search (cut to kMaxSearchLength) and a state named by
// categorySection / tagSection: "loading", "error", "empty" (no categories: only the "all" chip, no search;
// no tags: the "No tags yet" line, no search), "noMatch" or "chips".
class FilterViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the filter route")
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY filterChanged)
    Q_PROPERTY(bool privateOnly READ privateOnly NOTIFY privateOnlyChanged)
    Q_PROPERTY(int activeFilterCount READ activeFilterCount NOTIFY filterChanged)
    Q_PROPERTY(QString activeFilterText READ activeFilterText NOTIFY filterChanged)
    Q_PROPERTY(qm::FilterChipListModel* contentTypes READ contentTypes CONSTANT)
    Q_PROPERTY(qm::FilterChipListModel* categories READ categories CONSTANT)
    Q_PROPERTY(qm::FilterChipListModel* tags READ tags CONSTANT)
    Q_PROPERTY(QString categorySearch READ categorySearch WRITE setCategorySearch NOTIFY categoriesChanged)
    Q_PROPERTY(QString tagSearch READ tagSearch WRITE setTagSearch NOTIFY tagsChanged)
    Q_PROPERTY(QString categorySection READ categorySection NOTIFY categoriesChanged)
    Q_PROPERTY(QString tagSection READ tagSection NOTIFY tagsChanged)
    Q_PROPERTY(bool categorySearchVisible READ categorySearchVisible NOTIFY categoriesChanged)
    Q_PROPERTY(bool tagSearchVisible READ tagSearchVisible NOTIFY tagsChanged)
    Q_PROPERTY(int maxSearchLength READ maxSearchLength CONSTANT)
public:
    static constexpr int kMaxSearchLength = 200;
    struct Filters {
        LinkFilterNotifier& filter;
        LinkFlagNotifier& privateOnly;
        LinkSortNotifier& sort;
        TagCategoryState& catalog;
    };

    // Apply leaves the screen through `navigator`.
    FilterViewModel(const ScreenServices& services, Filters filters, std::shared_ptr<Navigator> navigator,
                    QObject* parent = nullptr);
    // The form tests use: their own prompter and platform actions.
    FilterViewModel(Prompter& prompter, PlatformActions& platform, Filters filters,
                    std::shared_ptr<Navigator> navigator, QObject* parent = nullptr);
    ~FilterViewModel() override;

    bool favoritesOnly() const;
    bool privateOnly() const;
    int activeFilterCount() const;
    QString activeFilterText() const;
    FilterChipListModel* contentTypes() { return &m_contentTypes; }
    FilterChipListModel* categories() { return &m_categories; }
    FilterChipListModel* tags() { return &m_tags; }
    QString categorySearch() const { return m_categorySearch; }
    void setCategorySearch(const QString& text);
    QString tagSearch() const { return m_tagSearch; }
    void setTagSearch(const QString& text);
    QString categorySection() const { return m_categorySection; }
    QString tagSection() const { return m_tagSection; }
    bool categorySearchVisible() const;
    bool tagSearchVisible() const;
    int maxSearchLength() const { return kMaxSearchLength; }

    Q_INVOKABLE void toggleFavorites();
    Q_INVOKABLE void togglePrivateOnly();
    // A chip's key: "" (all), "link", "video", "image" or "text".
    Q_INVOKABLE void chooseContentType(const QString& key);
    // A category id, or "" for the "all" chip.
    Q_INVOKABLE void chooseCategory(const QString& categoryId);
    Q_INVOKABLE void chooseTag(const QString& tagId);
    Q_INVOKABLE void resetAll();
    Q_INVOKABLE void apply();
    // The section titles as the screen shows them (upper-cased in the current language).
    Q_INVOKABLE QString sectionTitle(const QString& text) const;

    // The font size of a tag chip: 12 + 5 × count / the largest count shown, or 12 when that is 0.
    static qreal tagFontSize(int linkCount, int largestCount);

Q_SIGNALS:
    void filterChanged();
    void privateOnlyChanged();
    void categoriesChanged();
    void tagsChanged();

private:
    void wire();
    // Feedback first, then the change.
    void tap(const std::function<void()>& change);
    void rebuildContentTypes();
    void rebuildCategories();
    void rebuildTags();

    LinkFilterNotifier& m_filter;
    LinkFlagNotifier& m_privateOnly;
    LinkSortNotifier& m_sort;
    TagCategoryState& m_catalog;
    std::shared_ptr<Navigator> m_navigator;
    FilterChipListModel m_contentTypes;
    FilterChipListModel m_categories;
    FilterChipListModel m_tags;
    QString m_categorySearch;
    QString m_tagSearch;
    QString m_categorySection;
    QString m_tagSection;
};

} // namespace qm
