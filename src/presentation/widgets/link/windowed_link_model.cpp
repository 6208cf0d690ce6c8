/*
 * Shows the first rows of a LinkListModel and lets their number grow as the list is scrolled. Row
 * n here is row n of the source; m_windowSize is how many rows are wanted and m_shown how many the
 * views have been told of. onScrolled enlarges the window, syncShown brings m_shown in line and
 * asks the source for a page when rows run short, and the source's signals come back through the
 * handlers connected in setSource. To the source's roles, data adds a category name, saver
 * initials and the finished card.
 */
#include "presentation/widgets/link/windowed_link_model.h"

#include "l10n/l10n.h"
#include "presentation/state/link_list_model.h"
#include "presentation/widgets/link/link_card_rules.h"
#include "presentation/widgets/link/link_rules.h"

#include <cmath>
#include <limits>

namespace qm {

WindowedLinkModel::WindowedLinkModel(QObject* parent) : QAbstractListModel(parent) {
    // Cards are worded in the current language at the moment data is called, so a new catalogue
    // makes those already read out of date.
    connect(&L10n::instance(), &L10n::catalogChanged, this, [this] { notifyAllRows({CardRole}); });
}

WindowedLinkModel::~WindowedLinkModel() = default;

void WindowedLinkModel::setClock(Clock* clock) {
    if (m_clock == clock)
        return;
    m_clock = clock;
    // The old tick is cancelled before the new clock is asked for one, so that two chains of ticks
    // never run side by side.
    m_ageTick.cancel();
    if (m_clock)
        scheduleAgeTick();
    Q_EMIT nowChanged();
}

QDateTime WindowedLinkModel::now() const {
    return m_clock ? m_clock->now() : QDateTime();
}

// Needs a clock, which setClock checks. The callback books the next tick itself, so ticks go on
// until setClock cancels; m_ageTick is replaced each time and so refers to the latest one.
void WindowedLinkModel::scheduleAgeTick() {
    m_ageTick = m_clock->schedule(kAgeTick, [this] {
        scheduleAgeTick();
        Q_EMIT nowChanged();
    });
}

// Swaps the source inside one model reset. The old connections go first, since a late signal from
// the former source would otherwise change m_shown for the new one.
void WindowedLinkModel::setSource(LinkListModel* source) {
    if (m_source == source)
        return;
    beginResetModel();
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    m_windowSize = kWindowStep;
    m_awaitingPage = false;
    m_shown = qMin(m_windowSize, sourceCount());
    if (m_source) {
        // Taken before the rows arrive, because onRowsInserted compares it with the first new row
        // to tell an appended page from any other insertion.
        m_connections << connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                 [this] { m_sourceRowsBefore = sourceCount(); });
        m_connections << connect(m_source, &QAbstractItemModel::rowsInserted, this,
                                 [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
        m_connections << connect(m_source, &QAbstractItemModel::rowsRemoved, this,
                                 [this](const QModelIndex&, int first, int last) { onRowsRemoved(first, last); });
        m_connections << connect(m_source, &QAbstractItemModel::dataChanged, this,
                                 &WindowedLinkModel::onDataChanged);
        m_connections << connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this,
                                 [this] { beginResetModel(); });
        m_connections << connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
            // Cleared first because onReset can emit windowSizeChanged before it counts again; a
            // listener then finds no rows instead of the old number over new contents.
            m_shown = 0;
            onReset();
            endResetModel();
            Q_EMIT countChanged();
        });
        // A new order is passed on as a full reset, which also takes the window back to one step.
        m_connections << connect(m_source, &QAbstractItemModel::layoutChanged, this, [this] {
            beginResetModel();
            onReset();
            endResetModel();
            Q_EMIT countChanged();
        });
        m_connections << connect(m_source, &LinkListModel::windowUpdated, this, [this] {
            m_awaitingPage = false;
            syncShown();
        });
        // QObject emits destroyed from its own destructor, when the model part of the source is
        // already gone, so the count is set to 0 without asking the source.
        m_connections << connect(m_source, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_shown = 0;
            endResetModel();
            Q_EMIT countChanged();
        });
    }
    endResetModel();
    Q_EMIT countChanged();
    Q_EMIT windowSizeChanged();
}

int WindowedLinkModel::sourceCount() const {
    return m_source ? m_source->rowCount() : 0;
}

bool WindowedLinkModel::sourceHasMore() const {
    return m_source && m_source->canFetchMore({});
}

// Changes only the wanted size. The rows do not follow until the caller runs syncShown or sets
// m_shown itself.
void WindowedLinkModel::setWindowSize(int size) {
    if (size == m_windowSize)
        return;
    m_windowSize = size;
    Q_EMIT windowSizeChanged();
}

void WindowedLinkModel::onReset() {
    setWindowSize(kWindowStep);
    m_awaitingPage = false;
    m_shown = qMin(m_windowSize, sourceCount());
}

// Announces the difference between the wanted and the shown rows. With 20 shown and a target of 50
// it inserts rows 20 to 49; the other way round it removes the same range. m_shown has to change
// between the begin and end calls, as rowCount reports it.
void WindowedLinkModel::syncShown() {
    const int target = qMin(m_windowSize, sourceCount());
    if (target > m_shown) {
        beginInsertRows({}, m_shown, target - 1);
        m_shown = target;
        endInsertRows();
        Q_EMIT countChanged();
    } else if (target < m_shown) {
        beginRemoveRows({}, target, m_shown - 1);
        m_shown = target;
        endRemoveRows();
        Q_EMIT countChanged();
    }
    // Once the whole list is read, a window grown past its end stops at its length.
    if (!sourceHasMore() && m_windowSize > kWindowStep && m_windowSize > sourceCount())
        setWindowSize(qMax(kWindowStep, sourceCount()));
    // The flag keeps a second request from going out while one is pending. It is set before
    // fetchMore because the source may insert rows during that call, and onRowsInserted needs it
    // to recognise them as the page.
    if (m_windowSize > sourceCount() && sourceHasMore() && !m_awaitingPage) {
        m_awaitingPage = true;
        m_source->fetchMore({});
    }
}

void WindowedLinkModel::onRowsInserted(int first, int last) {
    // A page the window asked for arrives at the end of what the source had: the same list, longer.
    const bool page = m_awaitingPage && first == m_sourceRowsBefore;
    if (page)
        m_awaitingPage = false;
    // The new rows are announced in full, even past the window, and syncShown then trims the end.
    // With a step of 50, say, and 50 rows shown, two rows inserted at 0 make 52, and rows 50 and
    // 51 are removed again.
    if (first < m_shown) {
        const int added = last - first + 1;
        beginInsertRows({}, first, first + added - 1);
        m_shown += added;
        endInsertRows();
        Q_EMIT countChanged();
    }
    // An insertion that is not the awaited page takes the window back to one step; a page leaves
    // it grown.
    if (!page)
        setWindowSize(kWindowStep);
    syncShown();
}

void WindowedLinkModel::onRowsRemoved(int first, int last) {
    if (first < m_shown) {
        // Only the part the views know of may be announced: with 50 rows shown and 48 to 55
        // removed from the source, rows 48 and 49 go and syncShown fills up from what is left.
        const int lastShown = qMin(last, m_shown - 1);
        beginRemoveRows({}, first, lastShown);
        m_shown -= lastShown - first + 1;
        endRemoveRows();
        Q_EMIT countChanged();
    }
    setWindowSize(kWindowStep);
    syncShown();
}

// Clips the change to the shown rows; one that lies wholly beyond them is dropped. Empty roles
// mean that everything changed, so they are forwarded empty, while a named list gets CardRole
// added because the card is built from the source's roles.
void WindowedLinkModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                      const QList<int>& roles) {
    const int first = topLeft.row();
    const int last = qMin(bottomRight.row(), m_shown - 1);
    if (first > last)
        return;
    QList<int> forwarded = roles;
    if (!roles.isEmpty()) {
        // A changed category or saver changes what this model derives from them.
        if (roles.contains(LinkListModel::CategoryIdRole))
            forwarded << CategoryNameRole;
        if (roles.contains(LinkListModel::SaverUserIdRole))
            forwarded << SaverInitialsRole;
        forwarded << CardRole;
    }
    Q_EMIT dataChanged(index(first), index(last), forwarded);
}

void WindowedLinkModel::onScrolled(double position, double maxExtent) {
    if (m_windowSize >= sourceCount() && !sourceHasMore())
        return;
    // An undefined position or extent counts as the end being reached; a comparison with NaN is
    // false, so without these tests the window would not grow.
    const bool reached = std::isnan(position) || std::isnan(maxExtent) || position >= maxExtent - kLeadPixels;
    if (!reached)
        return;
    // The source may not have read the rows yet; the window still moves on, and the rows follow their page.
    const int known = sourceHasMore() ? std::numeric_limits<int>::max() : sourceCount();
    // Added up in 64 bits so that a large window cannot overflow int. With a step of 50, a window
    // of 50 and 80 rows fully read, the next size is 80; with more to fetch it is 100.
    const int next = int(qMin<qint64>(qint64(m_windowSize) + kWindowStep, known));
    if (next <= m_windowSize)
        return;
    setWindowSize(next);
    syncShown();
}

QString WindowedLinkModel::idAt(int row) const {
    if (row < 0 || row >= m_shown || !m_source)
        return {};
    return m_source->data(m_source->index(row), LinkListModel::IdRole).toString();
}

// The card holds the category name as well, so CardRole is announced along with the name's own
// role. Equal names return early and spare the views a needless refresh.
void WindowedLinkModel::setCategoryNames(QHash<QString, QString> names) {
    if (names == m_categoryNames)
        return;
    m_categoryNames = std::move(names);
    notifyAllRows({CategoryNameRole, CardRole});
}

void WindowedLinkModel::setTeamMembers(bool teamWorkspace, QHash<QString, QString> memberNames) {
    if (teamWorkspace == m_team && memberNames == m_memberNames)
        return;
    m_team = teamWorkspace;
    m_memberNames = std::move(memberNames);
    notifyAllRows({SaverInitialsRole, CardRole});
}

void WindowedLinkModel::notifyAllRows(const QList<int>& roles) {
    // With no rows shown, m_shown - 1 would be -1 and give an invalid index.
    if (m_shown > 0)
        Q_EMIT dataChanged(index(0), index(m_shown - 1), roles);
}

QString WindowedLinkModel::saverInitials(bool teamWorkspace, const QHash<QString, QString>& memberNames,
                                         const QString& userId) {
    if (!teamWorkspace)
        return {};
    // Initials are never made from the id: a saver the member list does not (yet) know shows none.
    const auto it = memberNames.constFind(userId);
    // The link still has its row; once setTeamMembers brings the name, its notification makes the
    // views read the initials again.
    if (it == memberNames.constEnd())
        return {};
    return link_card::avatarInitialsFromName(*it);
}

// A valid parent is one of the rows, and rows of a flat list have no children.
int WindowedLinkModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shown;
}

// Maps the row straight onto the source. The check against m_shown turns away an index kept from
// before the list shrank, and roles this model does not define go to the source unchanged.
QVariant WindowedLinkModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown || !m_source)
        return {};
    const QModelIndex sourceIndex = m_source->index(index.row());
    switch (role) {
    case CategoryNameRole: {
        const QString id = m_source->data(sourceIndex, LinkListModel::CategoryIdRole).toString();
        // An id that m_categoryNames does not hold gives an empty name too.
        return id.isEmpty() ? QString() : m_categoryNames.value(id);
    }
    case SaverInitialsRole:
        return saverInitials(m_team, m_memberNames,
                             m_source->data(sourceIndex, LinkListModel::SaverUserIdRole).toString());
    case CardRole: {
        const auto value = [&](int sourceRole) { return m_source->data(sourceIndex, sourceRole); };
        // These keys are the ones cardRow reads by name, so a misspelt key would silently count as
        // empty. The title comes from ListTitleRole, and the last two values go through data
        // again, so the card agrees with the separate roles.
        const QVariantMap link{
            {QStringLiteral("title"), value(LinkListModel::ListTitleRole)},
            {QStringLiteral("url"), value(LinkListModel::UrlRole)},
            {QStringLiteral("sourceType"), value(LinkListModel::SourceTypeRole)},
            {QStringLiteral("localMediaPath"), value(LinkListModel::LocalMediaPathRole)},
            {QStringLiteral("remoteMediaPath"), value(LinkListModel::RemoteMediaPathRole)},
            {QStringLiteral("originalFileName"), value(LinkListModel::OriginalFileNameRole)},
            {QStringLiteral("isPrivate"), value(LinkListModel::IsPrivateRole)},
            {QStringLiteral("createdAt"), value(LinkListModel::CreatedAtRole)},
            {QStringLiteral("processingState"), value(LinkListModel::ProcessingStateRole)},
            {QStringLiteral("processingError"), value(LinkListModel::ProcessingErrorRole)},
            {QStringLiteral("tags"), value(LinkListModel::TagsRole)},
            {QStringLiteral("syncBlockedReason"), value(LinkListModel::SyncBlockedReasonRole)},
            {QStringLiteral("categoryId"), value(LinkListModel::CategoryIdRole)},
            {QStringLiteral("categoryName"), data(index, CategoryNameRole)},
            {QStringLiteral("saverInitials"), data(index, SaverInitialsRole)},
        };
        return LinkRules::cardRow(L10n::instance().current(), link);
    }
    default:
        return m_source->data(sourceIndex, role);
    }
}

// Without a source only the three added names are given. They are inserted last, so on an equal
// role number they would replace the source's name.
QHash<int, QByteArray> WindowedLinkModel::roleNames() const {
    QHash<int, QByteArray> names = m_source ? m_source->roleNames() : QHash<int, QByteArray>();
    names.insert(CategoryNameRole, "categoryName");
    names.insert(SaverInitialsRole, "saverInitials");
    names.insert(CardRole, "card");
    return names;
}

} // namespace qm
