/*
 * Feeds the sync conflicts to QML and settles each by its id. A change of the state or of the
 * language runs refresh, which replaces the model's rows and signals the screen's properties. A
 * choice goes through resolve to the coroutine runResolve, which holds the id in a busy set while
 * the action runs. The list model reads that same set by reference, so the set has to change
 * before the model is told to repaint a row. A settled conflict leaves the list through refresh;
 * runResolve removes no row itself.
 */
#include "presentation/view_models/diagnostics/sync_conflicts_view_model.h"

#include "core/errors/error_text.h"
#include "core/utils/app_logger.h"
#include "domain/repositories/watch.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/state/conflict_actions.h"
#include "presentation/state/sync_conflicts_state.h"
#include "presentation/helpers/user_error_text.h"

namespace qm {

namespace {
const AppLocalizations& texts() {
    return L10n::instance().current();
}
} // namespace

SyncConflictListModel::SyncConflictListModel(const QSet<QString>& busy, QObject* parent)
    : QAbstractListModel(parent), m_busy(busy) {}

// Only a missing or null value falls through to the next key, so a title that is present but empty
// is returned as it is, ahead of the name.
QString SyncConflictListModel::versionTitle(const QVariantMap& version, const QString& entityId) {
    for (const QString& key : {QStringLiteral("title"), QStringLiteral("name")}) {
        const QVariant value = version.value(key);
        if (value.isValid() && !value.isNull())
            return value.toString();
    }
    return entityId;
}

QString SyncConflictListModel::entityLabel(const QString& entityType) {
    if (entityType == QLatin1String("link"))
        return texts().editorModeLink();
    if (entityType == QLatin1String("category"))
        return texts().filterSectionCategory();
    if (entityType == QLatin1String("tag"))
        return texts().syncConflictEntityTag();
    return entityType;
}

void SyncConflictListModel::setConflicts(QList<SyncConflictEntity> conflicts) {
    // A full reset makes the views read all rows again, so no old row has to be matched to a new
    // one.
    beginResetModel();
    m_conflicts = std::move(conflicts);
    endResetModel();
}

// An id that is no longer listed, as when a refresh has already dropped the row, emits nothing.
// Only the busy role is named, so the titles are not read again.
void SyncConflictListModel::busyChanged(const QString& conflictId) {
    for (qsizetype i = 0; i < m_conflicts.size(); ++i) {
        if (m_conflicts[i].id() == conflictId) {
            const QModelIndex at = index(static_cast<int>(i));
            Q_EMIT dataChanged(at, at, {BusyRole});
        }
    }
}

int SyncConflictListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(m_conflicts.size());
}

QVariant SyncConflictListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_conflicts.size())
        return {};
    const SyncConflictEntity& conflict = m_conflicts[index.row()];
    switch (role) {
    case ConflictIdRole:
        return conflict.id();
    case EntityLabelRole:
        return entityLabel(conflict.entityType());
    case LocalTitleRole:
        return versionTitle(conflict.localVersion(), conflict.entityId());
    case RemoteTitleRole:
        return versionTitle(conflict.remoteVersion(), conflict.entityId());
    case BusyRole:
        // Looked up at each read and not stored with the row, so a tile stays busy when
        // setConflicts replaces the list during its resolution.
        return m_busy.contains(conflict.id());
    default:
        return {};
    }
}

QHash<int, QByteArray> SyncConflictListModel::roleNames() const {
    return {{ConflictIdRole, "conflictId"},
            {EntityLabelRole, "entityLabel"},
            {LocalTitleRole, "localTitle"},
            {RemoteTitleRole, "remoteTitle"},
            {BusyRole, "busy"}};
}

// m_rows keeps a reference to m_busy, so the set must stay declared before the model in the class
// and thus be destroyed after it.
SyncConflictsViewModel::SyncConflictsViewModel(SyncConflictsState& state, ConflictActions& actions,
                                               Prompter& prompter, PlatformActions& platform, QObject* parent)
    : ViewModel(prompter, platform, parent), m_state(state), m_actions(actions), m_rows(m_busy) {
    connect(&m_state, &SyncConflictsState::conflictsChanged, this, &SyncConflictsViewModel::refresh);
    connect(&L10n::instance(), &L10n::catalogChanged, this, &SyncConflictsViewModel::refresh);
    // The signals report later changes only; this call takes in what the state already holds.
    refresh();
}

void SyncConflictsViewModel::refresh() {
    const auto watch = m_state.conflicts();
    // Without a value the list is cleared. An empty list alone therefore does not mean that there
    // are no conflicts, which is why empty() also asks for the loading and error states.
    m_rows.setConflicts(watch->hasValue() ? watch->current() : QList<SyncConflictEntity>{});
    Q_EMIT stateChanged();
}

bool SyncConflictsViewModel::loading() const {
    return m_state.loading();
}

QString SyncConflictsViewModel::errorText() const {
    const QString error = m_state.errorText();
    return error.isEmpty() ? QString() : texts().syncConflictsLoadError(error);
}

bool SyncConflictsViewModel::empty() const {
    return !loading() && errorText().isEmpty() && m_rows.rowCount() == 0;
}

void SyncConflictsViewModel::keepLocal(const QString& conflictId) {
    resolve(conflictId, QStringLiteral("local_wins"));
}

void SyncConflictsViewModel::keepRemote(const QString& conflictId) {
    resolve(conflictId, QStringLiteral("remote_wins"));
}

void SyncConflictsViewModel::resolve(const QString& conflictId, const QString& resolution) {
    // While one resolution of a conflict runs, a second tap is dropped, whichever version it
    // chooses. Other conflicts can still be settled meanwhile.
    if (m_busy.contains(conflictId))
        return;
    runAction(QStringLiteral("SyncConflictsViewModel"), [this, conflictId, resolution] {
        return runResolve(conflictId, resolution);
    }, {});
}

// The parameters are taken by value because the coroutine goes on after its caller has returned,
// when references to the caller's strings could dangle.
QCoro::Task<void> SyncConflictsViewModel::runResolve(QString conflictId, QString resolution) {
    m_busy.insert(conflictId);
    m_rows.busyChanged(conflictId);
    std::exception_ptr failure;
    try {
        co_await shown(m_actions.resolveConflict(conflictId, resolution));
    } catch (const ViewGone&) {
        // Leaves before the clean-up below, so neither m_busy nor m_rows is touched on this path.
        throw;
    } catch (...) {
        // Kept for later, so that success and failure share the same release of the busy mark.
        failure = std::current_exception();
    }
    // Removed before the notification, since the view's new read of the busy role looks into this
    // set.
    m_busy.remove(conflictId);
    m_rows.busyChanged(conflictId);
    if (failure) {
        AppLogger::error(QStringLiteral("Resolving a conflict failed"), QStringLiteral("SyncConflictsViewModel"),
                         {failure, {}, {}, {}});
        // The notice gets a function instead of a finished text, so the message and its reason are
        // worded from the catalogue that is current when it is called.
        prompter().showSnackBar(wordedNotice(
            [reason = userErrorWording(failure)] { return texts().syncConflictResolveFailed(reason()); },
            true));
    }
}

} // namespace qm
