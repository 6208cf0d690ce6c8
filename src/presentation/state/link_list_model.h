#pragma once

#include "data/database/tables/links_table.h"
#include "domain/entities/tag_entity.h"
#include "presentation/state/link_list_query.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace qm {

class AppDatabase;
class LinkEntity;
class PreferenceStore;

// Link counts per tag id, valid until `link_tags` changes; shared by the lists of one database (the home
// list and the search) so that a new list does not count again.
struct TagLinkCountCache {
    QHash<QString, int> counts;
    quint64 epoch = 0; // bumped whenever the counts are dropped
};

// The home list (or the search results) as a window over the database: the first page and the pages the
// view asks for, each read in keyset order (sort key, then id) with filtering and ordering done in SQL.
//
// A committed write to `links`, `link_tags` or `tags` re-reads the rows of the window (never the whole
// library) and reports only what changed: removed and inserted ranges, then dataChanged for rows whose
// contents differ, each contiguous range in one signal. Several writes that land while a read is running
// cause one more read. Tags come with their link counts, most used first; the counts are kept until
// `link_tags` changes. A new request resets the model when its first page has arrived.
class LinkListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The link lists are made by the application state")
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    // The roles of each row.
    enum Role {
        IdRole = Qt::UserRole + 1, // text
        TitleRole,                 // text
        UrlRole,                   // text or undefined
        DescriptionRole,           // text or undefined
        ContentSummaryRole,        // text or undefined
        SourceTypeRole,            // text
        ContentTypeRole,           // ContentType as int
        CategoryIdRole,            // text or undefined
        WorkspaceIdRole,           // text or undefined
        IsFavoriteRole,            // bool
        IsReadRole,                // bool
        IsPrivateRole,             // bool
        CreatedAtRole,             // QDateTime (UTC)
        UpdatedAtRole,             // QDateTime (UTC)
        ProcessingStateRole,       // text
        LocalMediaPathRole,        // text or undefined
        RemoteMediaPathRole,       // text or undefined
        TagsRole,                  // list of {id, name, linkCount}, most used first
        ListTitleRole,             // text: the translated title in the translated list mode, else the title
        SaverUserIdRole,           // text: who saved the link
        ProcessingErrorRole,       // text or undefined
        SyncBlockedReasonRole,     // text or undefined
        OriginalFileNameRole,      // text or undefined: the name the file had where it came from
    };
    Q_ENUM(Role)

    static constexpr int kPageSize = 100;

    explicit LinkListModel(AppDatabase& database, QObject* parent = nullptr, int pageSize = kPageSize,
                           std::shared_ptr<TagLinkCountCache> tagCounts = {});
    ~LinkListModel() override;

    // Shows the links of `request`; none shows nothing and reads nothing. An equal request changes
    // nothing.
    void setRequest(std::optional<LinkListRequest> request);
    const std::optional<LinkListRequest>& request() const { return m_request; }
    // Where the list text mode ("list_text_mode": "translated" or "original") and the content locale are
    // read before each page; without it the list shows the stored titles. A change of it shows at the next
    // read (refresh()).
    void setListTextPreferences(PreferenceStore* preferences) { m_listTextPreferences = preferences; }
    // Re-reads the window now (pull to refresh); completes when it is shown.
    QCoro::Task<void> refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The link of a row with its tags (no extracted URLs).
    LinkEntity linkAt(int row) const;
    QStringList ids() const;
    bool isLoading() const { return m_loading; }
    const std::exception_ptr& error() const { return m_error; }
    QString errorText() const;
    // Whether all reads asked for so far have been shown.
    bool isIdle() const { return !m_pumping; }

Q_SIGNALS:
    void loadingChanged();
    void errorChanged();
    void countChanged();
    // A read of the window (or a page) has been applied to the model.
    void windowUpdated();
    // Every read asked for so far has been applied.
    void settled();

private:
    struct Item {
        LinkEntry row;
        SqlValue sortKey;
        QList<TagEntity> tags;
        std::optional<QString> displayTitle; // the translated list title, when one applies
    };
    struct Page {
        std::vector<Item> items;
        bool full = false;
    };

    static QStringList idsOf(const std::vector<Item>& items);
    void onTablesUpdated(const QSet<QString>& tables);
    void schedule();
    QCoro::Task<void> pump();
    QCoro::Task<Page> readPage(LinkListQuery query, std::optional<LinkListCursor> after, int limit);
    QCoro::Task<void> attachTags(std::vector<Item>& items);
    QCoro::Task<void> attachListTitles(std::vector<Item>& items);
    void applyWindow(std::vector<Item> fresh);
    void appendPage(std::vector<Item> page);
    void setLoading(bool loading);
    void setError(std::exception_ptr error);

    QPointer<AppDatabase> m_database;
    int m_pageSize;
    std::optional<LinkListRequest> m_request;
    std::vector<Item> m_items;
    bool m_hasMore = false;
    // Bumped by every new request: reads of an older one are dropped.
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0;
    bool m_windowDirty = false;
    bool m_wantMore = false;
    bool m_pumping = false;
    bool m_loading = false;
    std::exception_ptr m_error;
    std::shared_ptr<TagLinkCountCache> m_tagCounts;
    PreferenceStore* m_listTextPreferences = nullptr;
};

} // namespace qm
