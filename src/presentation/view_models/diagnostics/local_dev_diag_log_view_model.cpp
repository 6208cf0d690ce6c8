/*
 * Presents the diagnostics log newest first, narrowed by category and search text, and lets the
 * user select, copy, share or clear entries. Log changes pass through a short single-shot timer
 * into rebuild(), which takes the log's entries, filters them and gives them to m_rows; filter
 * changes call rebuild() directly. m_rows reads m_selected through a pointer, so a change to the
 * set has to be followed by a row notification or a rebuild. Copying and sharing call flush()
 * first, so they work on rows that include any update still waiting for the timer.
 */
#include "presentation/view_models/diagnostics/local_dev_diag_log_view_model.h"

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/utils/clock.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/helpers/system_share.h"

#include <QDir>
#include <QTemporaryDir>

namespace qm {

namespace {

const QString kTag = QStringLiteral("LocalDevDiagLogViewModel");

// The position in this array is the index that chooseCategory() takes, and categories() lists its
// chips in the same order, so a reordering here moves both together.
constexpr DevDiagCategory kCategories[] = {DevDiagCategory::Timer,   DevDiagCategory::Communication,
                                           DevDiagCategory::Sync,    DevDiagCategory::Share,
                                           DevDiagCategory::BackendError, DevDiagCategory::AppError};

const AppLocalizations& texts() {
    return L10n::instance().current();
}

} // namespace

LocalDevDiagLogViewModel::LocalDevDiagLogViewModel(Dependencies dependencies, Prompter& prompter,
                                                   PlatformActions& platform, QObject* parent)
    : ViewModel(prompter, platform, parent),
      m_log(dependencies.log),
      m_enabled(dependencies.enabled),
      m_clock(dependencies.clock),
      m_fileShare(dependencies.fileShare),
      m_exportRoot(dependencies.exportRoot.isEmpty() ? QDir::tempPath() : dependencies.exportRoot) {
    m_rows.setSelection(&m_selected);
    // One update a frame at most, however many entries the log notified meanwhile.
    m_frame.setSingleShot(true);
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, &LocalDevDiagLogViewModel::rebuild);
    connect(&L10n::instance(), &L10n::catalogChanged, this, [this] {
        m_rows.relabel();
        Q_EMIT labelsChanged();
    });
    // When disabled, the log is neither followed nor loaded at the start.
    if (m_enabled) {
        connect(&m_log, &LocalDevDiagLog::changed, this, &LocalDevDiagLogViewModel::scheduleRebuild);
        rebuild();
    }
}

LocalDevDiagLogViewModel::~LocalDevDiagLogViewModel() {
    // Detaches the rows before the members are destroyed, so that data() cannot read through a
    // pointer to a set that is already gone.
    m_rows.setSelection(nullptr);
}

// Walks the log backwards to put the newest first; an entry must pass both the category and the
// query. With entries 1 Timer, 2 Sync and 3 Timer, the category Timer and no query give 3, 1.
QList<DevDiagEntry> LocalDevDiagLogViewModel::filtered(const QList<DevDiagEntry>& oldestFirst,
                                                       std::optional<DevDiagCategory> category,
                                                       const QString& query) {
    QList<DevDiagEntry> result;
    result.reserve(oldestFirst.size());
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it) {
        if (category && it->category != *category)
            continue;
        // A match in the message, the tag or the detail is enough. An entry without a detail can
        // match only on the other two.
        if (!query.isEmpty() && !it->message.contains(query, Qt::CaseInsensitive) &&
            !it->tag.contains(query, Qt::CaseInsensitive) &&
            !(it->detail && it->detail->contains(query, Qt::CaseInsensitive)))
            continue;
        result.append(*it);
    }
    return result;
}

QVariantList LocalDevDiagLogViewModel::categories() const {
    QVariantList chips;
    for (DevDiagCategory category : kCategories)
        chips.append(QVariantMap{{QStringLiteral("label"), DevDiagEntryListModel::categoryLabel(category)}});
    return chips;
}

void LocalDevDiagLogViewModel::scheduleRebuild() {
    // A running timer is left alone instead of restarted; otherwise a steady stream of entries
    // could put the update off indefinitely.
    if (!m_frame.isActive())
        m_frame.start();
}

// Brings a waiting update forward. Without one there is nothing to do, since no change is pending.
void LocalDevDiagLogViewModel::flush() {
    if (m_frame.isActive()) {
        m_frame.stop();
        rebuild();
    }
}

void LocalDevDiagLogViewModel::rebuild() {
    // A direct call covers whatever a pending tick would have shown, so the tick is cancelled to
    // avoid doing the work twice.
    m_frame.stop();
    const QList<DevDiagEntry> all = m_log.entries();
    // Taken from the unfiltered log, so an empty log can be told apart from a filter that matches
    // nothing.
    m_logEmpty = all.isEmpty();
    m_rows.setEntries(filtered(all, m_category, m_query));
    Q_EMIT listChanged();
}

void LocalDevDiagLogViewModel::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    // The field keeps the text as typed while the query is normalised: " Sync " stays in the field
    // but searches for "sync".
    m_query = text.trimmed().toLower();
    Q_EMIT filtersChanged();
    rebuild();
}

void LocalDevDiagLogViewModel::clearSearch() {
    setSearchText({});
}

void LocalDevDiagLogViewModel::chooseAll() {
    if (!m_category)
        return;
    m_category.reset();
    Q_EMIT filtersChanged();
    rebuild();
}

// Choosing the active category again switches the filter off: index 2 selects Sync, and a second
// call with 2 shows all categories. An index outside the array is ignored.
void LocalDevDiagLogViewModel::chooseCategory(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kCategories)))
        return;
    const DevDiagCategory chosen = kCategories[index];
    if (m_category == chosen)
        m_category.reset();
    else
        m_category = chosen;
    Q_EMIT filtersChanged();
    rebuild();
}

void LocalDevDiagLogViewModel::setSelectionMode(bool on) {
    if (on == m_selectionMode)
        return;
    m_selectionMode = on;
    if (!on) {
        // The set is emptied before the rows are notified, because data() looks the selection up
        // live; notifying first would make the view read the old state again.
        const QSet<qint64> was = std::exchange(m_selected, {});
        for (qint64 id : was)
            m_rows.selectionChanged(id);
    }
    Q_EMIT selectionChanged();
}

void LocalDevDiagLogViewModel::toggle(qint64 id) {
    // remove() returns false when the id was not in the set, and that is the case in which it has
    // to be added.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    m_rows.selectionChanged(id);
    Q_EMIT selectionChanged();
}

// Outside selection mode a tap changes nothing, whereas toggleSelected() and longPressEntry() work
// in either state.
void LocalDevDiagLogViewModel::tapEntry(qint64 id) {
    if (m_selectionMode)
        toggle(id);
}

void LocalDevDiagLogViewModel::toggleSelected(qint64 id) {
    toggle(id);
}

void LocalDevDiagLogViewModel::longPressEntry(qint64 id) {
    // Does nothing when the mode is already on, so a long press on a selected entry deselects it.
    setSelectionMode(true);
    toggle(id);
}

void LocalDevDiagLogViewModel::copySelected() {
    flush();
    QList<DevDiagEntry> chosen;
    // Going through the rows and not the set gives the copy the order shown on screen, and leaves
    // out selected entries that the filter currently hides.
    for (const DevDiagEntry& entry : m_rows.entries()) {
        if (m_selected.contains(entry.id))
            chosen.append(entry);
    }
    if (chosen.isEmpty())
        return;
    runAction(kTag, [this, chosen] { return copy(chosen); },
              [](const QString& error) { return texts().devDiagCopyFailed(error); });
}

void LocalDevDiagLogViewModel::copyFiltered() {
    flush();
    if (m_rows.count() == 0)
        return;
    // The action holds its own list, so entries logged while it runs do not change what is copied.
    runAction(kTag, [this, chosen = m_rows.entries()] { return copy(chosen); },
              [](const QString& error) { return texts().devDiagCopyFailed(error); });
}

void LocalDevDiagLogViewModel::shareFiltered() {
    flush();
    if (m_rows.count() == 0)
        return;
    runAction(kTag, [this, chosen = m_rows.entries()] { return share(chosen); },
              [](const QString& error) { return texts().devDiagExportFailed(error); });
}

void LocalDevDiagLogViewModel::clearLog() {
    // Looks at the whole log and not the filtered rows, so it can be cleared even when the filter
    // shows nothing.
    if (m_log.entries().isEmpty())
        return;
    runAction(kTag, [this] { return confirmClear(); },
              [](const QString& error) { return texts().devDiagExportFailed(error); });
}

QCoro::Task<void> LocalDevDiagLogViewModel::copy(QList<DevDiagEntry> chosen) {
    platform().copyText(LocalDevDiagLog::exportText(chosen));
    prompter().showSnackBar(wordedNotice([] { return texts().devDiagCopied(); }));
    // Nothing is awaited here; co_return makes the function a coroutine, giving it the task type
    // it is declared to return.
    co_return;
}

QCoro::Task<void> LocalDevDiagLogViewModel::share(QList<DevDiagEntry> chosen) {
    // A folder of our own, readable by this user only, gone once the sheet has done with the file.
    QDir().mkpath(m_exportRoot);
    // QTemporaryDir replaces the X's with a unique suffix and deletes the folder in its
    // destructor. As a local of the coroutine it lives across the co_await below, so the file
    // exists for as long as the share is awaited, and is removed if that throws too.
    QTemporaryDir folder(QDir(m_exportRoot).filePath(QStringLiteral("quillmere-diag-XXXXXX")));
    if (!folder.isValid())
        throw std::runtime_error(folder.errorString().toStdString());
    const QDateTime now = m_clock.now().toLocalTime();
    const QString path = LocalDevDiagLog::writeExport(chosen, folder.path(), now);
    QList<SharedFile> files;
    files.append(SharedFile{path, QStringLiteral("text/plain")});
    // No accompanying text: the desktop's sheet would offer it as a link to copy or mail, and a file name
    // is neither; the file itself is what is shared (saved where the person chooses).
    co_await shown(m_fileShare.shareFiles(std::move(files), QString()));
}

QCoro::Task<void> LocalDevDiagLogViewModel::confirmClear() {
    ConfirmRequest request = wordedConfirm([](ConfirmRequest& r) {
        r.title = texts().devDiagClearTitle();
        r.message = texts().devDiagClearBody();
        r.confirmLabel = texts().devDiagClearConfirm();
        r.cancelLabel = texts().teamSettingsDissolveProgressCancel();
    });
    request.destructive = true;
    const bool yes = co_await shown(prompter().confirm(request));
    if (!yes)
        co_return;
    m_log.clear();
    // The selected ids belong to entries that have just been cleared, so they must not linger in
    // the set. The rows need no notice one by one, because rebuild() below replaces them.
    const QSet<qint64> was = std::exchange(m_selected, {});
    Q_UNUSED(was);
    Q_EMIT selectionChanged();
    rebuild();
}

} // namespace qm
