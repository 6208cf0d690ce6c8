/*
 * Runs the user's actions on one link and tells open views which link URL is on display. Apart
 * from deletion, an action reads the stored row, writes a changed copy and asks the readers to
 * load it again; a sync follows, or for reProcess() the processing queue. Failures end up in the
 * status, except in markRead(), which has none of its own to set. Since the object can be
 * destroyed at any await, the actions hold a guard and copy what they still need afterwards. The
 * URL notifier is independent of this and works with numbered claims.
 */
#include "presentation/state/link_detail_actions.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "domain/repositories/link_repository.h"
#include "presentation/state/current_user.h"

#include <QPointer>

namespace qm {

namespace {

const QString kReProcessTag = QStringLiteral("ReProcess");

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Needs a non-null pointer, because rethrowing a null one is undefined; reProcess() calls it only
// once a failure is held.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

LinkDetailActionsNotifier::LinkDetailActionsNotifier(QString linkId, LinkRepository& links, CurrentUser& user,
                                                     const Clock& clock, LinkDetailServices services,
                                                     QObject* parent)
    : QObject(parent), m_linkId(std::move(linkId)), m_links(links), m_user(user), m_clock(clock),
      m_services(std::move(services)) {}

// Link id and user id are copied before the await, so this coroutine does not touch the object
// after it resumes. Callers still have to check their own guard.
QCoro::Task<std::optional<LinkEntity>> LinkDetailActionsNotifier::readLink() {
    LinkRepository& links = m_links;
    const QString linkId = m_linkId;
    const QString userId = m_user.idOrGuest();
    co_return co_await links.getLinkById(linkId, userId);
}

// Testing first matters: calling an empty std::function throws std::bad_function_call.
void LinkDetailActionsNotifier::invalidate() {
    if (m_services.invalidateDetail)
        m_services.invalidateDetail(m_linkId);
}

QCoro::Task<void> LinkDetailActionsNotifier::markRead() {
    QPointer<LinkDetailActionsNotifier> self(this);
    LinkRepository& links = m_links;
    const std::optional<LinkEntity> link = co_await readLink();
    // A link already read ends here without a write, so readAt keeps the time of the first
    // reading.
    if (!self || !link || link->isRead())
        co_return;
    const QDateTime now = m_clock.now().toUTC();
    LinkEntity read =
        link->copyWith({.isRead = true, .readAt = valueGetter<QDateTime>(now), .updatedAt = now});
    co_await links.updateLink(std::move(read));
    if (!self)
        co_return;
    invalidate();
    if (m_services.triggerSync)
        co_await m_services.triggerSync();
}

QCoro::Task<void> LinkDetailActionsNotifier::toggleFavorite() {
    QPointer<LinkDetailActionsNotifier> self(this);
    LinkRepository& links = m_links;
    const std::optional<LinkEntity> link = co_await readLink();
    if (!self || !link)
        co_return;
    // Set only after the link was found, so a missing link never leaves the status at loading.
    setStatus(Status::loading);
    std::exception_ptr failure;
    try {
        const QDateTime now = m_clock.now().toUTC();
        // The new value is the opposite of the row just read, not of what a screen shows: a stored
        // true is written as false.
        co_await links.updateLink(link->copyWith({.isFavorite = !link->isFavorite(), .updatedAt = now}));
        if (!self)
            co_return;
        invalidate();
        if (m_services.triggerSync)
            co_await m_services.triggerSync();
    } catch (...) {
        failure = std::current_exception();
    }
    // The one place where loading ends, for success and failure alike. A failing sync is reported
    // as an error too, although the local row is already written.
    if (self)
        setStatus(failure ? Status::error : Status::data, failure);
}

QCoro::Task<bool> LinkDetailActionsNotifier::reProcess() {
    QPointer<LinkDetailActionsNotifier> self(this);
    LinkRepository& links = m_links;
    const QString linkId = m_linkId;
    // A copy of all the functions, taken before the first await: once the row is written, the
    // remaining steps run to the end even if the screen closes and this object goes with it.
    const LinkDetailServices services = m_services;
    AppLogger::log(QStringLiteral("▶ reProcess START for ") + linkId, kReProcessTag);
    const std::optional<LinkEntity> link = co_await readLink();
    if (!self)
        co_return false;
    if (!link) {
        AppLogger::log(QStringLiteral("Link not found: ") + linkId, kReProcessTag);
        co_return false;
    }
    AppLogger::log(QStringLiteral("  Current state: aiProcessingState=%1, contentHash=%2, hasDescription=%3, "
                                  "hasSummary=%4")
                       .arg(link->aiProcessingState(), link->contentHash().value_or(QStringLiteral("null")),
                            boolText(link->description().has_value()),
                            boolText(link->contentSummary().has_value())),
                   kReProcessTag);
    setStatus(Status::loading);
    // Captures by reference, which holds because services and linkId live in the coroutine's
    // frame, and that outlasts each call made below.
    auto invalidateBoth = [&] {
        if (services.invalidateDetail)
            services.invalidateDetail(linkId);
        if (services.invalidateCallLog)
            services.invalidateCallLog(linkId);
    };
    std::exception_ptr failure;
    try {
        // Only the state, its error and the update time change; the description and summary stay
        // readable until new ones arrive. The error is passed as a getter holding nothing, which
        // clears the field, whereas leaving it out would keep the old text.
        LinkEntity queued = link->copyWith({.updatedAt = m_clock.now().toUTC(),
                                            .aiProcessingState = QStringLiteral("pending_reprocess"),
                                            .aiProcessingError = valueGetter<QString>(std::nullopt)});
        co_await links.updateLink(std::move(queued));
        AppLogger::log(QStringLiteral("  DB updated: state=pending_reprocess (AI fields kept)"),
                       kReProcessTag);
        // First of two rounds: the readers pick up the pending state before the queue starts its
        // work.
        invalidateBoth();
        AppLogger::log(QStringLiteral("  Providers invalidated (pre-process)"), kReProcessTag);
        // Has to precede the trigger, so that the queue meets the link with its failure count
        // already reset.
        if (services.forgetProcessingFailures)
            services.forgetProcessingFailures(linkId);
        // The queue state, here and after the trigger, goes to the log only and decides nothing.
        const QString stateBefore = services.queueState ? services.queueState() : QString();
        AppLogger::log(QStringLiteral("  Queue state before trigger: ") + stateBefore, kReProcessTag);
        if (services.triggerProcessingIfIdle)
            co_await services.triggerProcessingIfIdle();
        const QString stateAfter = services.queueState ? services.queueState() : QString();
        AppLogger::log(QStringLiteral("  Queue state after trigger: ") + stateAfter, kReProcessTag);
        // The second round lets the readers load whatever the awaited trigger has changed in the
        // row and the call log.
        invalidateBoth();
        AppLogger::log(QStringLiteral("  Providers invalidated (post-process)"), kReProcessTag);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AppLogger::log(QStringLiteral("reProcess FAILED for ") + linkId + QStringLiteral(": ") +
                           errorText(failure),
                       kReProcessTag);
        if (self)
            setStatus(Status::error, failure);
        co_return false;
    }
    if (self)
        setStatus(Status::data);
    AppLogger::log(QStringLiteral("◀ reProcess DONE for ") + linkId, kReProcessTag);
    co_return true;
}

QCoro::Task<bool> LinkDetailActionsNotifier::deleteLink() {
    QPointer<LinkDetailActionsNotifier> self(this);
    LinkRepository& links = m_links;
    const QString linkId = m_linkId;
    const QString userId = m_user.idOrGuest();
    // Copied because the deletion is announced before the sync runs, and a view may drop this
    // object in response.
    const auto triggerSync = m_services.triggerSync;
    setStatus(Status::loading);
    std::exception_ptr failure;
    try {
        const int deleted = co_await links.deleteLink(linkId, userId);
        // A count of zero raises no error in the repository call itself, so it is turned into an
        // exception here and takes the same path as a failed write: status error and a false
        // result. A count of 1 goes on to data and the sync.
        if (deleted == 0)
            throw ValidationException(QStringLiteral("Link ") + linkId +
                                      QStringLiteral(" was not deletable by ") + userId);
        if (self)
            setStatus(Status::data);
        if (triggerSync)
            co_await triggerSync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            setStatus(Status::error, failure);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> LinkDetailActionsNotifier::setContentLanguage(QString language) {
    QPointer<LinkDetailActionsNotifier> self(this);
    LinkRepository& links = m_links;
    const QString linkId = m_linkId;
    const std::optional<LinkEntity> link = co_await readLink();
    if (!self || !link)
        co_return;
    const QString trimmed = language.trimmed();
    // For example, "  DE " becomes "de", while "   " becomes no language at all.
    const std::optional<QString> normalised =
        trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed.toLower());
    // Without this check, choosing the same language again would clear the sync time and reset the
    // translation for nothing.
    if (link->contentLanguage() == normalised)
        co_return;
    // Read as confirmed, the relabel may be all the row waits for; the repository tells whether it still is
    // from the row it marks (a change landing after this read, even during the relabel's own write, is not
    // confirmed with it).
    const bool relabelOnly = link->syncedAt().has_value();
    setStatus(Status::loading);
    const LinkDetailServices services = m_services;
    std::exception_ptr failure;
    try {
        LinkEntity relabelled = link->copyWith({.syncedAt = valueGetter<QDateTime>(std::nullopt),
                                                .updatedAt = m_clock.now().toUTC(),
                                                .contentLanguage = valueGetter<QString>(normalised)});
        // The local write comes first, so the choice is already stored if the direct call below
        // fails. If this write fails instead, the translation is not reset and no call is made.
        co_await links.updateLink(std::move(relabelled));
        if (services.resetTranslation)
            services.resetTranslation(linkId);
        if (services.invalidateDetail)
            services.invalidateDetail(linkId);
        try {
            co_await links.setContentLanguage(linkId, normalised, relabelOnly);
        } catch (...) {
            // Offline or refused: the cleared sync time carries the change with the next sync.
        }
        // Runs whether or not the direct call succeeded, since its failure is swallowed above.
        if (services.triggerSync)
            co_await services.triggerSync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        setStatus(failure ? Status::error : Status::data, failure);
}

// Leaving out the error clears the previous one, so an old failure does not survive the next
// loading or data status. The signal is sent even when nothing differs.
void LinkDetailActionsNotifier::setStatus(Status status, std::exception_ptr error) {
    m_status = status;
    m_error = std::move(error);
    Q_EMIT changed();
}

OpenLinkOriginalUrlNotifier::OpenLinkOriginalUrlNotifier(QObject* parent) : QObject(parent) {}

// The first claim gets 1, the second 2; from then on setUrl() ignores token 1. A view that closes
// late therefore cannot erase the URL published by its successor.
int OpenLinkOriginalUrlNotifier::claim() {
    return ++m_claims;
}

void OpenLinkOriginalUrlNotifier::setUrl(int token, std::optional<QString> url) {
    if (token != m_claims)
        return;
    std::optional<QString> trimmed;
    // A blank URL counts as none, so readers need not test for empty text.
    if (url && !url->trimmed().isEmpty())
        trimmed = url->trimmed();
    // Compared after trimming, so the same URL with extra spaces sends no signal.
    if (trimmed == m_url)
        return;
    m_url = std::move(trimmed);
    Q_EMIT urlChanged();
}

} // namespace qm
