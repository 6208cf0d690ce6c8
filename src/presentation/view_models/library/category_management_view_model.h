#pragma once

#include "domain/entities/category_entity.h"
#include "presentation/base/view_model.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qm {

class ScreenServices;
class TagCategoryState;
class ThemeRoles;

// The rows of the category screen: name, icon glyph, colour (with the pale circle behind the icon) and the
// localized link count.
class CategoryTileListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The category rows belong to the category screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, IconRole, TintRole, TintBackgroundRole, LinkCountTextRole };
    Q_ENUM(Role)

    // `fallback` gives the colour of a category whose colour does not read.
    explicit CategoryTileListModel(std::function<QColor()> fallback, QObject* parent = nullptr);

    void setCategories(QList<CategoryEntity> categories);
    // The texts or the fallback colour changed: every row is drawn again.
    void refreshAll();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    std::function<QColor()> m_fallback;
    QList<CategoryEntity> m_categories;
};

// The read-only category screen: the categories of the user's catalogue with their link counts in the
// current scope, which follow every write. The body is named by viewKey: "categories-loading",
// "categories-error" (errorText, retry reads again), "categories-empty" or "categories-list".
class CategoryManagementViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the categories route")
    Q_PROPERTY(QString viewKey READ viewKey NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(qm::CategoryTileListModel* categories READ categories CONSTANT)
public:
    // A category whose colour does not read is drawn in the theme's outline colour; every row is drawn again
    // when the theme changes.
    CategoryManagementViewModel(const ScreenServices& services, TagCategoryState& catalog, ThemeRoles& theme,
                                QObject* parent = nullptr);
    CategoryManagementViewModel(Prompter& prompter, PlatformActions& platform, TagCategoryState& catalog,
                                ThemeRoles& theme, QObject* parent = nullptr);
    ~CategoryManagementViewModel() override;

    QString viewKey() const { return m_viewKey; }
    QString errorText() const { return m_errorText; }
    CategoryTileListModel* categories() { return &m_tiles; }

    Q_INVOKABLE void retry();

    // The icon font glyph of a stored icon name (exact names only; anything else is the folder).
    static QString iconGlyph(const std::optional<QString>& name);
    // The localized count line of a category.
    static QString linkCountText(int count);

Q_SIGNALS:
    void changed();

private:
    void wire(ThemeRoles& theme);
    void update();

    QPointer<TagCategoryState> m_catalog;
    CategoryTileListModel m_tiles;
    QString m_viewKey;
    QString m_errorText;
};

} // namespace qm
