#pragma once

#include "core/utils/clock.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace qm {

class LinkListModel;

// The rows a link list may build: the first `windowSize` rows of a link list model (the home list or the
// search results), 50 at first and 50 more whenever the view scrolls within 480 px of the end of what is
// built; the source model pages underneath as the window needs it. Each row adds what the list resolves for
// its card: the category name and, in a team workspace, the saver's initials.
//
// A different list (another length, other first or last link) puts the window back to 50; a change inside
// the list (a new title, a favourite) keeps it, and only the changed rows are reported. The pages the window
// itself asked for do not count as a different list.
class WindowedLinkModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen's view model gives its lists")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int windowSize READ windowSize NOTIFY windowSizeChanged)
    // The moment the cards word their ages against, read afresh at every read (see setClock); invalid
    // without a clock.
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
public:
    static constexpr int kWindowStep = 50;
    static constexpr double kLeadPixels = 480;
    // How often the shown ages are worded again: the shortest age unit.
    static constexpr std::chrono::minutes kAgeTick{1};

    // The card's extra roles, after the source's.
    enum Role {
        CategoryNameRole = Qt::UserRole + 100, // text, empty when the category is unknown
        SaverInitialsRole,                     // text, empty outside team workspaces
        // Everything the row's card shows, worked out at once (LinkRules::row of the row's values): one
        // value, so that the card's bindings are evaluated once when a row is shown or changes, never once
        // per role. Worded in the current interface language, and reported changed when that changes.
        CardRole,
    };

    explicit WindowedLinkModel(QObject* parent = nullptr);
    ~WindowedLinkModel() override;

    void setSource(LinkListModel* source);
    LinkListModel* source() const { return m_source; }
    int windowSize() const { return m_windowSize; }

    // Category names by id; an id that is not here shows no category badge.
    void setCategoryNames(QHash<QString, QString> names);
    // Team workspaces show who saved each link: by user id, the name each member's initials are made from
    // (link_card::memberInitialsName; an empty one gives "?"). A saver not listed shows no initials, and
    // outside a team no row has any.
    void setTeamMembers(bool teamWorkspace, QHash<QString, QString> memberNames);

    // The list's one clock: `now` reads it, and once a minute the model says that `now` moved on, so every
    // shown age is worded again without a timer per row. Without a clock a card words its age when it is built.
    void setClock(Clock* clock);
    QDateTime now() const;

    // Called for every vertical scroll of the list: the position and the maximum scroll extent (a value that
    // is not a number counts as reached).
    Q_INVOKABLE void onScrolled(double position, double maxExtent);
    Q_INVOKABLE QString idAt(int row) const;

    // The initials a card shows for a link saved by `userId` (see setTeamMembers).
    static QString saverInitials(bool teamWorkspace, const QHash<QString, QString>& memberNames,
                                 const QString& userId);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    void windowSizeChanged();
    void nowChanged();

private:
    int sourceCount() const;
    bool sourceHasMore() const;
    void setWindowSize(int size);
    // Brings the shown rows to min(window, source rows), asking the source for a page when it has more.
    void syncShown();
    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void onReset();
    void notifyAllRows(const QList<int>& roles);
    void scheduleAgeTick();

    QPointer<LinkListModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_windowSize = kWindowStep;
    int m_shown = 0;
    int m_sourceRowsBefore = 0;
    bool m_awaitingPage = false;
    QHash<QString, QString> m_categoryNames;
    bool m_team = false;
    QHash<QString, QString> m_memberNames;
    Clock* m_clock = nullptr;
    TimerHandle m_ageTick;
};

} // namespace qm
