/*
 * Supplies the texts and figures of the sync and storage section: quota usage, file count, open
 * conflicts and the state of the sync engine. Status arrives through a watch that can be replaced,
 * while the three figures are fetched by separate coroutines that one refetch starts together. A
 * change of user, a return to online or the end of a sync run triggers that refetch. The
 * coroutines can outlive the view model, so after a wait they check a guarded pointer before
 * touching members. Texts are built on reading from the stored state.
 */
#include "presentation/view_models/account/sync_storage_view_model.h"

#include "core/utils/app_date_utils.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "domain/repositories/watch.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/language_follow.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/helpers/user_error_text.h"

#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace qm {

namespace {
const AppLocalizations& catalog() {
    return L10n::instance().current();
}
} // namespace

SyncStorageViewModel::SyncStorageViewModel(Prompter& prompter, PlatformActions& platform, Services services,
                                           QObject* parent)
    : ViewModel(prompter, platform, parent), m_services(std::move(services)) {
    // The starting state, so that the first connectivity signal is compared with a real value and
    // not taken for a return to online by mistake.
    m_wasOnline = online();
    if (m_services.syncStatus) {
        connect(m_services.syncStatus, &SyncStatusState::watchReplaced, this, &SyncStorageViewModel::followStatus);
        followStatus();
    }
    if (m_services.connectivity)
        connect(m_services.connectivity, &ConnectivityState::changed, this, &SyncStorageViewModel::onConnectivity);
    if (m_services.currentUser)
        connect(m_services.currentUser, &CurrentUser::changed, this, &SyncStorageViewModel::refetch);
    // Figures, status lines and relative times are worded when read.
    rewordOnLanguageChange(this, &SyncStorageViewModel::storageChanged, &SyncStorageViewModel::statusChanged,
                           &SyncStorageViewModel::conflictsChanged);
    refetch();
}

SyncStorageViewModel::~SyncStorageViewModel() = default;

void SyncStorageViewModel::followStatus() {
    // The connection to the previous watch has to go first, or a replaced watch could still
    // deliver changes here.
    QObject::disconnect(m_watchConnection);
    m_watch = m_services.syncStatus->watch();
    m_watchConnection = connect(m_watch.get(), &WatchBase::changed, this, &SyncStorageViewModel::onStatus);
    // The new watch may already hold a value, for which no change signal would follow.
    onStatus();
}

void SyncStorageViewModel::onStatus() {
    // A watch without a value leaves the last known status in place.
    if (!m_watch || !m_watch->hasValue())
        return;
    // Taken before the status is overwritten; the end of a run is visible only as the step from
    // syncing to not syncing.
    const bool wasSyncing = m_status.isSyncing();
    m_status = m_watch->current();
    Q_EMIT statusChanged();
    // A run ended: the server's storage figure may have changed.
    if (wasSyncing && !m_status.isSyncing())
        refetch();
}

void SyncStorageViewModel::onConnectivity() {
    const bool now = online();
    const bool cameOnline = now && !m_wasOnline;
    m_wasOnline = now;
    Q_EMIT statusChanged();
    if (cameOnline)
        refetch();
    else if (!now)
        refetch(); // offline: back to the default figure
}

bool SyncStorageViewModel::online() const {
    return m_services.connectivity && m_services.connectivity->online();
}

void SyncStorageViewModel::refetch() {
    // Marks the storage fetch started here as the newest. One still waiting from an earlier call
    // finds a different number when it resumes and drops its result.
    const quint64 epoch = ++m_epoch;
    m_storageTask.emplace(fetchStorage(epoch));
    m_countTask.emplace(fetchFileCount());
    m_conflictTask.emplace(fetchConflicts());
}

QCoro::Task<void> SyncStorageViewModel::refresh() {
    refetch();
    // The three fetches are already running side by side, so waiting for them in turn takes about
    // as long as the slowest. Failed requests are caught inside the coroutines and do not surface
    // here.
    if (m_storageTask && !m_storageTask->isReady())
        co_await *m_storageTask;
    if (m_countTask && !m_countTask->isReady())
        co_await *m_countTask;
    if (m_conflictTask && !m_conflictTask->isReady())
        co_await *m_conflictTask;
}

QCoro::Task<void> SyncStorageViewModel::fetchConflicts() {
    const QPointer<SyncStorageViewModel> self(this);
    if (!m_services.openConflictCount)
        co_return;
    // A copy in the coroutine's own frame, so the callable stays alive if the view model is
    // destroyed during the wait.
    const auto count = m_services.openConflictCount;
    int open = 0;
    // Conflicts are the server's record of a signed-in user's edits: a guest has none, and asking would
    // only fail.
    const bool signedIn = m_services.currentUser && m_services.currentUser->isAuthenticated();
    // After a sign-out this also clears the count left by the previous user, with a signal only if
    // it was not zero already.
    if (!signedIn) {
        if (open != m_conflicts) {
            m_conflicts = open;
            Q_EMIT conflictsChanged();
        }
        co_return;
    }
    try {
        open = co_await count();
    } catch (...) {
        AppLogger::error(QStringLiteral("Failed to count sync conflicts"), QStringLiteral("ProfileScreen"),
                         {std::current_exception(), {}, {}, {}});
    }
    // The pointer is tested first, because reading the member is valid only while the object
    // exists. A failed count arrives here as zero.
    if (!self || open == m_conflicts)
        co_return;
    m_conflicts = open;
    Q_EMIT conflictsChanged();
}

QString SyncStorageViewModel::conflictText() const {
    return m_conflicts > 0 ? catalog().syncOpenConflicts(m_conflicts) : QString();
}

void SyncStorageViewModel::openConflicts() {
    if (m_services.openConflicts)
        m_services.openConflicts();
}

QString SyncStorageViewModel::usageText() const {
    // A dash stands in for the figures when a signed-in user is offline and no usage has been
    // fetched. Guests and online users get numbers, which may be the defaults.
    if (!m_storageKnown && !online() && m_services.currentUser && m_services.currentUser->isAuthenticated())
        return QStringLiteral("\u2014");
    return formatBytes(m_used) + QStringLiteral(" / ") + formatBytes(m_max);
}

QString SyncStorageViewModel::storageNote() const {
    // The note concerns signed-in users who are offline; its wording tells whether the figures
    // shown were fetched earlier or are unknown.
    if (online() || !m_services.currentUser || !m_services.currentUser->isAuthenticated())
        return {};
    return m_storageKnown ? catalog().profileStorageOfflineKnown() : catalog().profileStorageOfflineUnknown();
}

QCoro::Task<void> SyncStorageViewModel::fetchStorage(quint64 epoch) {
    const QPointer<SyncStorageViewModel> self(this);
    // These defaults are what a guest gets, and also what a signed-in user gets when the request
    // fails: nothing used, the default limit, not known.
    qint64 used = 0;
    qint64 max = kDefaultLimit;
    bool known = false;
    const bool signedIn = m_services.currentUser && m_services.currentUser->isAuthenticated();
    if (signedIn && !online()) {
        // The quota is not known offline: the last known figures stay (the note says so).
        if (!self || epoch != m_epoch)
            co_return;
        // The figures are unchanged, but the usage text and the note also depend on being online,
        // so they must be read again.
        Q_EMIT storageChanged();
        co_return;
    }
    if (signedIn && m_services.storageUsage) {
        const auto fetch = m_services.storageUsage;
        try {
            const QJsonObject usage = co_await fetch();
            // A missing or non-numeric field falls back by itself, so one unusable value does not
            // discard the other.
            used = coerceStorageInt(usage.value(QStringLiteral("storage_used_bytes"))).value_or(0);
            max = coerceStorageInt(usage.value(QStringLiteral("storage_limit_bytes"))).value_or(kDefaultLimit);
            known = true;
        } catch (...) {
            AppLogger::error(QStringLiteral("Failed to fetch storage usage"), QStringLiteral("ProfileScreen"),
                             {std::current_exception(), {}, {}, {}});
        }
    }
    // A later fetch (another user, another state) decides.
    if (!self || epoch != m_epoch)
        co_return;
    // The three values change together before the one signal, so a reader never sees a new usage
    // against an old limit.
    m_used = used;
    m_max = max;
    m_storageKnown = known;
    Q_EMIT storageChanged();
}

QCoro::Task<void> SyncStorageViewModel::fetchFileCount() {
    const QPointer<SyncStorageViewModel> self(this);
    if (!m_services.fileCount || !m_services.currentUser)
        co_return;
    const auto count = m_services.fileCount;
    int files = 0;
    try {
        // Guests have files counted too, under the id that stands for a guest.
        files = co_await count(m_services.currentUser->idOrGuest());
    } catch (...) {
        files = 0;
    }
    if (!self)
        co_return;
    m_fileCount = files;
    Q_EMIT storageChanged();
}

QString SyncStorageViewModel::formatBytes(qint64 bytes) {
    QLocale locale(L10n::instance().localeName());
    // Without group separators a value just below the next unit reads "1024.0" and not "1,024.0"
    // in English.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Units are powers of 1024, with KB as the smallest: in English, 512 bytes give "0.5 KB",
    // 1572864 give "1.5 MB" and 1073741824 give "1.00 GB".
    if (bytes < 1048576)
        return locale.toString(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes >= 1073741824)
        return locale.toString(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
    return locale.toString(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

double SyncStorageViewModel::fractionOf(qint64 used, qint64 max) {
    // Guards the division: a zero or negative limit shows an empty bar. Usage above the limit is
    // capped at a full one.
    if (max <= 0)
        return 0.0;
    return std::clamp(double(used) / double(max), 0.0, 1.0);
}

QString SyncStorageViewModel::barLevelOf(double fraction) {
    // Both limits are exclusive: exactly 0.9 is still "tertiary" and exactly 0.75 still "primary".
    if (fraction > 0.9)
        return QStringLiteral("error");
    if (fraction > 0.75)
        return QStringLiteral("tertiary");
    return QStringLiteral("primary");
}

std::optional<qint64> SyncStorageViewModel::coerceStorageInt(const QJsonValue& value) {
    // JSON numbers are read as doubles and rounded, so 1024.6 becomes 1025. A number sent as a
    // string is not accepted, which lets the caller apply its own default.
    if (!value.isDouble())
        return std::nullopt;
    return qint64(std::llround(value.toDouble()));
}

QString SyncStorageViewModel::fileCountText() const {
    return catalog().profileStorageFileCount(m_fileCount);
}

QString SyncStorageViewModel::percentText() const {
    return QString::number(std::lround(fraction() * 100.0)) + QStringLiteral("% ") + catalog().profileStorageUsed();
}

QString SyncStorageViewModel::sectionTitle(double width) const {
    return width >= 480 ? catalog().profileSyncSection() : catalog().profileSyncSectionShort();
}

QString SyncStorageViewModel::statusText() const {
    // A running sync takes precedence over the online and offline wording.
    if (syncing())
        return catalog().syncStatusSyncing();
    return online() ? catalog().settingsAppModeOnline() : catalog().settingsAppModeOffline();
}

QString SyncStorageViewModel::phaseText() const {
    if (!syncing() || !m_status.currentPhase())
        return {};
    // The engine names a step by its kind of run and its table ("diff-links", "fallback-full-tags"); the card
    // names the data being synced, and the steps around the tables show only the syncing status.
    QString phase = *m_status.currentPhase();
    // Strips at most one run prefix: "full-soft-deletes" becomes "soft-deletes", which is in the
    // unlabelled list and gives an empty text, while "diff-links" becomes "links" and gets its
    // label.
    for (const QLatin1String run : {QLatin1String("fallback-full-"), QLatin1String("full-"), QLatin1String("diff-")}) {
        if (phase.startsWith(run)) {
            phase = phase.mid(run.size());
            break;
        }
    }
    static const QStringList kUnlabelled = {QStringLiteral("preparing"), QStringLiteral("completed"),
                                            QStringLiteral("delete-push"), QStringLiteral("soft-deletes")};
    return kUnlabelled.contains(phase) ? QString() : phaseLabel(phase);
}

double SyncStorageViewModel::progress() const {
    // -1 means there is no progress to show, which keeps it distinct from a run that stands at 0.
    if (!syncing() || !m_status.currentPhase() || !m_status.progress())
        return -1.0;
    return std::clamp(*m_status.progress(), 0.0, 1.0);
}

QString SyncStorageViewModel::errorText() const {
    // An earlier error is hidden while a new run is in progress; a status without a message is
    // passed on as an empty text.
    return syncing() ? QString() : userErrorText(m_status.errorMessage().value_or(QString()));
}

QString SyncStorageViewModel::phaseLabel(const QString& phase) const {
    if (phase == QLatin1String("devices"))
        return catalog().syncPhaseDevices();
    if (phase == QLatin1String("links"))
        return catalog().filterContentLinks();
    if (phase == QLatin1String("categories"))
        return catalog().categoriesTitle();
    if (phase == QLatin1String("tags"))
        return catalog().filterSectionTags();
    if (phase == QLatin1String("link_user_state"))
        return catalog().syncPhaseReadStates();
    if (phase == QLatin1String("media-upload"))
        return catalog().syncPhaseFileUploads();
    if (phase == QLatin1String("media-download"))
        return catalog().syncPhaseFileDownloads();
    static const QString kWorkspacePrefix = QStringLiteral("workspace:");
    if (phase.startsWith(kWorkspacePrefix)) {
        // The part after the prefix is the workspace's id for the lookup. No lookup function, or a
        // blank name from it, leads to the unknown-workspace wording, so the id itself is not
        // displayed.
        const QString name =
            m_services.workspaceName ? m_services.workspaceName(phase.mid(kWorkspacePrefix.size())).trimmed() : QString();
        return name.isEmpty() ? catalog().syncPhaseUnknownWorkspace() : name;
    }
    // A phase this screen does not know is never shown by its internal name.
    return catalog().syncPhaseOther();
}

QString SyncStorageViewModel::failedPhasesText() const {
    if (syncing() || !m_status.syncFailedPhases() || m_status.syncFailedPhases()->isEmpty())
        return {};
    // Each workspace reports its own phases: a label is named once, in the order it first failed.
    QStringList labels;
    for (const QString& phase : *m_status.syncFailedPhases()) {
        const QString label = phaseLabel(phase);
        // Compares labels, not phases: "links", "tags", "links" give two entries, and several
        // unknown phases share one.
        if (!labels.contains(label))
            labels << label;
    }
    return labels.join(QStringLiteral(", "));
}

const Clock& SyncStorageViewModel::clock() const {
    // The system clock serves when none was supplied.
    return m_services.clock ? *m_services.clock : Clock::system();
}

QString SyncStorageViewModel::historyText() const {
    if (!m_status.lastSyncAt())
        return catalog().syncNeverSynced();
    const QString relative = AppDateUtils::relativeTime(*m_status.lastSyncAt(), clock(), L10n::instance().localeName());
    // The line names the kind of the last run.
    if (m_status.lastSyncKind() == SyncStatusEntity::kKindFull)
        return catalog().syncLastFullSyncTime(relative);
    return catalog().syncLastSyncTime(relative);
}

QString SyncStorageViewModel::fullSyncText() const {
    // Shown only when the last run was differential; after a full run the history line already
    // gives that time.
    if (!m_status.lastSyncAt() || !m_status.lastFullSyncAt() ||
        m_status.lastSyncKind() != SyncStatusEntity::kKindDifferential)
        return {};
    const QString relative =
        AppDateUtils::relativeTime(*m_status.lastFullSyncAt(), clock(), L10n::instance().localeName());
    return catalog().syncLastFullSyncSubtitle(relative);
}

void SyncStorageViewModel::startFullSync() {
    // Ignored while offline or when no trigger was supplied. The run's effect comes back through
    // the status watch.
    if (!online() || !m_services.triggerFullSync)
        return;
    m_services.triggerFullSync();
}

} // namespace qm
