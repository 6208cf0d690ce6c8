#pragma once

#include "core/diagnostics/dev_diag_entry.h"
#include "presentation/base/view_model.h"
#include "presentation/view_models/diagnostics/dev_diag_entry_list_model.h"

#include <QSet>
#include <QTimer>
#include <QVariantList>

namespace qm {

class Clock;
class LocalDevDiagLog;
class OutboundSharePlatform;

// The diagnostics log viewer: the develop build's log, newest first, filtered by category and by a search
// text, with selection, copying, export as a text file and clearing. The log notifies every entry; the
// viewer applies its changes at most once a frame, so a burst of entries costs one update.
class LocalDevDiagLogViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router for the log viewer")
    Q_PROPERTY(bool enabled READ isEnabled CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filtersChanged)
    // The chosen category as its index in `categories`, -1 for all.
    Q_PROPERTY(int category READ category NOTIFY filtersChanged)
    // The chips after "All": {label} in the order of the categories.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY labelsChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(qm::DevDiagEntryListModel* entries READ entries CONSTANT)
    Q_PROPERTY(bool hasFiltered READ hasFiltered NOTIFY listChanged)
    Q_PROPERTY(bool logEmpty READ logEmpty NOTIFY listChanged)
    // Copy selected replaces copy view and share file.
    Q_PROPERTY(bool showCopySelected READ showCopySelected NOTIFY selectionChanged)
public:
    struct Dependencies {
        LocalDevDiagLog& log;
        bool enabled;
        Clock& clock;
        OutboundSharePlatform& fileShare;
        // Where the export file is written; a private temporary folder by default.
        QString exportRoot = {};
    };

    LocalDevDiagLogViewModel(Dependencies dependencies, Prompter& prompter, PlatformActions& platform,
                             QObject* parent = nullptr);
    ~LocalDevDiagLogViewModel() override;

    bool isEnabled() const { return m_enabled; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    int category() const { return m_category ? static_cast<int>(*m_category) : -1; }
    QVariantList categories() const;
    bool selectionMode() const { return m_selectionMode; }
    int selectedCount() const { return static_cast<int>(m_selected.size()); }
    DevDiagEntryListModel* entries() { return &m_rows; }
    bool hasFiltered() const { return m_rows.count() > 0; }
    bool logEmpty() const { return m_logEmpty; }
    bool showCopySelected() const { return m_selectionMode && !m_selected.isEmpty(); }

    // "All": no category.
    Q_INVOKABLE void chooseAll();
    // A category chip: chooses it, or clears the choice when it is the chosen one.
    Q_INVOKABLE void chooseCategory(int index);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void setSelectionMode(bool on);
    // A tap on a row: toggles its selection in selection mode only.
    Q_INVOKABLE void tapEntry(qint64 id);
    // The row's check box.
    Q_INVOKABLE void toggleSelected(qint64 id);
    // A long press: selection mode on, and the row toggled.
    Q_INVOKABLE void longPressEntry(qint64 id);
    Q_INVOKABLE void copySelected();
    Q_INVOKABLE void copyFiltered();
    Q_INVOKABLE void shareFiltered();
    Q_INVOKABLE void clearLog();

    // The filtered entries, newest first: the category first, then the query (trimmed, lower-cased)
    // against the message, tag and detail.
    static QList<DevDiagEntry> filtered(const QList<DevDiagEntry>& oldestFirst,
                                        std::optional<DevDiagCategory> category, const QString& query);
    // Applies a pending change of the log now (the frame timer does it otherwise).
    void flush();

Q_SIGNALS:
    void filtersChanged();
    void labelsChanged();
    void selectionChanged();
    void listChanged();

private:
    void scheduleRebuild();
    void rebuild();
    void toggle(qint64 id);
    QCoro::Task<void> copy(QList<DevDiagEntry> chosen);
    QCoro::Task<void> share(QList<DevDiagEntry> chosen);
    QCoro::Task<void> confirmClear();

    LocalDevDiagLog& m_log;
    bool m_enabled;
    Clock& m_clock;
    OutboundSharePlatform& m_fileShare;
    QString m_exportRoot;
    QString m_searchText;
    QString m_query;
    std::optional<DevDiagCategory> m_category;
    bool m_selectionMode = false;
    QSet<qint64> m_selected;
    bool m_logEmpty = true;
    DevDiagEntryListModel m_rows;
    QTimer m_frame;
};

} // namespace qm
