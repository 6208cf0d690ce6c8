#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qm {

class LinkListState;
class PlatformActions;
class TagCategoryState;

// The home screen's filter bar and its tag cloud: which chips show and which are selected, from the list's
// filter, its private-only and files-only flags and the tag and category lists; every tap changes the filter
// through its notifiers (a light haptic impact first).
class HomeFilterBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen's view model makes its filter bar")
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    Q_PROPERTY(bool favoritesSelected READ favoritesSelected NOTIFY changed)
    Q_PROPERTY(bool privateSelected READ privateSelected NOTIFY changed)
    Q_PROPERTY(bool filesSelected READ filesSelected NOTIFY changed)
    // [{id, label, selected}] in the category list's order: categories with links, and the filtered one.
    Q_PROPERTY(QVariantList categoryChips READ categoryChips NOTIFY changed)
    Q_PROPERTY(QString tagChipLabel READ tagChipLabel NOTIFY changed)
    Q_PROPERTY(bool tagSelected READ tagSelected NOTIFY changed)
    // The tag cloud: "loading", "failed" or "ready", and its chips [{id, name, linkCount, fontSize, selected}].
    Q_PROPERTY(QString tagCloudState READ tagCloudState NOTIFY changed)
    Q_PROPERTY(QVariantList tagCloud READ tagCloud NOTIFY changed)
    Q_PROPERTY(bool hasTagFilter READ hasTagFilter NOTIFY changed)
public:
    HomeFilterBar(LinkListState& lists, TagCategoryState& catalogue, PlatformActions& platform,
                  QObject* parent = nullptr);

    bool allSelected() const;
    bool favoritesSelected() const;
    bool privateSelected() const;
    bool filesSelected() const;
    QVariantList categoryChips() const;
    QString tagChipLabel() const;
    bool tagSelected() const;
    QString tagCloudState() const;
    QVariantList tagCloud() const;
    bool hasTagFilter() const;

    // "All": no filter, and both flags off (set off, never toggled, so a repeated tap changes nothing).
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void toggleFavorites();
    Q_INVOKABLE void togglePrivate();
    Q_INVOKABLE void toggleFiles();
    // The selected category chip clears the category; another sets it.
    Q_INVOKABLE void toggleCategory(const QString& categoryId);
    // A tag of the cloud: the selected one clears the tag filter, another becomes the only tag filtered.
    Q_INVOKABLE void chooseTag(const QString& tagId);
    Q_INVOKABLE void resetTags();

Q_SIGNALS:
    void changed();

private:
    void follow();

    LinkListState& m_lists;
    TagCategoryState& m_catalogue;
    PlatformActions& m_platform;
};

} // namespace qm
