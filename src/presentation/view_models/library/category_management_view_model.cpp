/*
 * Drives the category management page with a list of tiles and a view key that tells loading,
 * error, empty and list apart. A catalogue change runs update(), which passes the categories to
 * the tiles and emits changed() only if the key or the error text differs. Theme changes repaint
 * the tiles alone, as their colours are resolved whenever data() is read; a language change
 * repaints them and runs update() again.
 */
#include "presentation/view_models/library/category_management_view_model.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/language_follow.h"
#include "presentation/base/screen_services.h"
#include "presentation/base/theme_roles.h"
#include "presentation/helpers/category_color.h"
#include "presentation/state/failure_message.h"
#include "presentation/state/tag_category_state.h"

#include <QHash>

namespace qm {

namespace {

// The pale circle behind a category's icon: its colour at alpha 30 of 255.
QColor backgroundOf(QColor color) {
    color.setAlpha(30);
    return color;
}

} // namespace

// The fallback is a function and not a colour, so each read gets the one valid at that time.
CategoryTileListModel::CategoryTileListModel(std::function<QColor()> fallback, QObject* parent)
    : QAbstractListModel(parent), m_fallback(std::move(fallback)) {}

// Resets the model only if the ids or their order differ; otherwise single rows are updated and
// the view keeps its state. From [A, B] to [B, A] is a reset without countChanged, while a new
// link count for B alone signals just row 1.
void CategoryTileListModel::setCategories(QList<CategoryEntity> categories) {
    bool sameIds = categories.size() == m_categories.size();
    // Equal sizes are the precondition for entering the loop, which keeps the index valid in both
    // lists.
    for (int i = 0; sameIds && i < categories.size(); ++i)
        sameIds = categories[i].id() == m_categories[i].id();
    if (!sameIds) {
        // The old size has to be taken before the move replaces the list.
        const int before = m_categories.size();
        beginResetModel();
        m_categories = std::move(categories);
        endResetModel();
        if (before != m_categories.size())
            Q_EMIT countChanged();
        return;
    }
    for (int row = 0; row < categories.size(); ++row) {
        const CategoryEntity::Fields& now = categories[row].fields();
        const CategoryEntity::Fields& was = m_categories[row].fields();
        const bool same = now.name == was.name && now.color == was.color && now.icon == was.icon &&
                          now.linkCount == was.linkCount;
        // Stored after the comparison, which needs the old row, and before the signal, so views
        // read the new values. It is stored even when the four compared fields agree, as others
        // may differ.
        m_categories[row] = categories[row];
        if (!same)
            Q_EMIT dataChanged(index(row), index(row));
    }
}

void CategoryTileListModel::refreshAll() {
    // An empty list has no first or last row to build the range from.
    if (!m_categories.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_categories.size()) - 1));
}

int CategoryTileListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no rows beneath it.
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant CategoryTileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_categories.size())
        return {};
    const CategoryEntity& category = m_categories[index.row()];
    switch (role) {
    case IdRole:
        return category.id();
    case Qt::DisplayRole:
    case NameRole:
        return category.name();
    case IconRole:
        return CategoryManagementViewModel::iconGlyph(category.icon());
    case TintRole:
        return resolveCategoryColor(category.color(), m_fallback());
    case TintBackgroundRole:
        return backgroundOf(resolveCategoryColor(category.color(), m_fallback()));
    case LinkCountTextRole:
        return CategoryManagementViewModel::linkCountText(category.linkCount());
    default:
        return {};
    }
}

QHash<int, QByteArray> CategoryTileListModel::roleNames() const {
    return {{IdRole, "categoryId"},         {NameRole, "name"},
            {IconRole, "icon"},             {TintRole, "tint"},
            {TintBackgroundRole, "tintBackground"}, {LinkCountTextRole, "linkCountText"}};
}

CategoryManagementViewModel::CategoryManagementViewModel(const ScreenServices& services,
                                                         TagCategoryState& catalog, ThemeRoles& theme,
                                                         QObject* parent)
    : ViewModel(services, parent),
      m_catalog(&catalog),
      m_tiles([roles = &theme] { return roles->outline(); }) {
    wire(theme);
}

CategoryManagementViewModel::CategoryManagementViewModel(Prompter& prompter, PlatformActions& platform,
                                                         TagCategoryState& catalog, ThemeRoles& theme,
                                                         QObject* parent)
    : ViewModel(prompter, platform, parent),
      m_catalog(&catalog),
      m_tiles([roles = &theme] { return roles->outline(); }) {
    wire(theme);
}

CategoryManagementViewModel::~CategoryManagementViewModel() = default;

void CategoryManagementViewModel::wire(ThemeRoles& theme) {
    connect(m_catalog.data(), &TagCategoryState::categoriesChanged, this, &CategoryManagementViewModel::update);
    // The tiles' counts and a failure's sentence are worded here.
    followLanguage(this, [this] {
        m_tiles.refreshAll();
        update();
    });
    connect(&theme, &ThemeRoles::changed, &m_tiles, &CategoryTileListModel::refreshAll);
    // Sets the first state, since the catalogue may have loaded before the connection was made.
    update();
}

// Maps a stored icon name to the glyph to draw; some differ, such as "travel", which gives
// "flight". A missing or unknown name gives "folder".
QString CategoryManagementViewModel::iconGlyph(const std::optional<QString>& name) {
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("work"), QStringLiteral("work")},
        {QStringLiteral("code"), QStringLiteral("code")},
        {QStringLiteral("school"), QStringLiteral("school")},
        {QStringLiteral("science"), QStringLiteral("science")},
        {QStringLiteral("music_note"), QStringLiteral("music_note")},
        {QStringLiteral("sports"), QStringLiteral("sports_soccer")},
        {QStringLiteral("restaurant"), QStringLiteral("restaurant")},
        {QStringLiteral("travel"), QStringLiteral("flight")},
        {QStringLiteral("shopping"), QStringLiteral("shopping_bag")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark")},
    };
    if (!name)
        return QStringLiteral("folder");
    return glyphs.value(*name, QStringLiteral("folder"));
}

QString CategoryManagementViewModel::linkCountText(int count) {
    const AppLocalizations& texts = L10n::instance().current();
    // Only exactly 1 takes the singular; 0 uses the plural text.
    return count == 1 ? texts.categoriesLinkCount(count) : texts.categoriesLinkCountPlural(count);
}

void CategoryManagementViewModel::retry() {
    if (m_catalog)
        m_catalog->refresh();
}

void CategoryManagementViewModel::update() {
    QString key;
    QString error;
    // The order of the tests matters: not yet loaded wins over an error, and an error over an
    // empty list. A catalogue that no longer exists counts as loading.
    if (!m_catalog || !m_catalog->categoriesLoaded()) {
        key = QStringLiteral("categories-loading");
    } else if (m_catalog->categoriesError()) {
        key = QStringLiteral("categories-error");
        error = failureMessage(m_catalog->categoriesError());
    } else if (m_catalog->categories().isEmpty()) {
        key = QStringLiteral("categories-empty");
    } else {
        key = QStringLiteral("categories-list");
    }
    // After an error the tiles keep their last rows.
    if (m_catalog && !m_catalog->categoriesError())
        m_tiles.setCategories(m_catalog->categories());
    // The text is compared as well, because a language change can reword an error while the key
    // stays "categories-error".
    if (key == m_viewKey && error == m_errorText)
        return;
    // Both values are stored before the signal, so its listeners read the new state.
    m_viewKey = key;
    m_errorText = error;
    Q_EMIT changed();
}

} // namespace qm
