/*
 * Joins the separate readers and notifiers of one link into a single object for the screens, and
 * shares that object among its holders. LinkState wires its parts in the constructor: actions call
 * back into the detail, the call log and the translation, and the signals of those parts are
 * passed on as its own. Getters compute their value from the parts at each call, and the invokable
 * actions run through startAction(), which catches what they throw. LinkStateFamily keeps weak
 * references only, so the holders decide how long a state lives.
 */
#include "presentation/state/link_state_family.h"

#include "core/utils/app_logger.h"
#include "domain/entities/link_entity.h"
#include "presentation/state/detail_translation.h"
#include "presentation/state/failure_message.h"
#include "presentation/state/link_api_call_log_state.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/state/workspace_lists.h"

#include <QPointer>
#include <QQmlEngine>

namespace qm {

namespace {

const QString kTag = QStringLiteral("LinkState");

// Runs one action of a screen without the screen waiting; a failure is logged, never lost silently.
void startAction(QPointer<LinkState> state, const char* what, std::function<QCoro::Task<void>()> action) {
    // Everything is passed as parameters, not captured: parameters are moved into the coroutine's
    // frame, whereas this temporary lambda is gone once the statement ends. Keeping the action in
    // the frame also keeps alive the captures of an action that is itself a coroutine.
    [](QPointer<LinkState> state, QString what,
       std::function<QCoro::Task<void>()> action) -> QCoro::Task<void> {
        try {
            co_await action();
        } catch (const std::exception& error) {
            AppLogger::error(what + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()), kTag);
        } catch (...) {
            AppLogger::error(what + QStringLiteral(" failed"), kTag);
        }
        // Emitted after success and failure alike. The state may have been destroyed while the
        // action was waiting, hence the check.
        if (state)
            Q_EMIT state->actionsChanged();
    }(std::move(state), QString::fromLatin1(what), std::move(action));
}

} // namespace

LinkState::LinkState(QString linkId, Services services, QObject* parent)
    : QObject(parent), m_linkId(std::move(linkId)), m_services(std::move(services)) {
    // The family owns the state; a screen only borrows it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    m_detail = std::make_unique<LinkDetailState>(m_linkId, m_services.links, m_services.user);
    m_callLog = std::make_unique<LinkApiCallLogState>(m_linkId, m_services.callLog);

    // The actions re-read this link's own readers; the translation's reset is its own.
    LinkDetailServices actions = m_services.actions;
    // The given functions are copied before their slots are overwritten, so each wrapper can first
    // invalidate this link's reader and then still call the one from outside.
    const auto detailRead = actions.invalidateDetail;
    const auto callLogRead = actions.invalidateCallLog;
    QPointer<LinkState> self(this);
    actions.invalidateDetail = [self, detailRead](const QString& id) {
        if (self)
            (void)self->m_detail->invalidate();
        if (detailRead)
            detailRead(id);
    };
    actions.invalidateCallLog = [self, callLogRead](const QString& id) {
        if (self)
            (void)self->m_callLog->invalidate();
        if (callLogRead)
            callLogRead(id);
    };
    // Replaces any given function instead of chaining to it. m_translation is created further
    // down, so the lambda looks it up when it runs and must not be called before the constructor
    // gets there.
    actions.resetTranslation = [self](const QString&) {
        if (self)
            self->m_translation->reset();
    };
    m_actions = std::make_unique<LinkDetailActionsNotifier>(m_linkId, m_services.links, m_services.user,
                                                            m_services.clock, std::move(actions));
    // The translation's server answer may come after this state is gone: the correction then has no owner.
    QPointer<LinkDetailActionsNotifier> notifier(m_actions.get());
    m_translation = std::make_unique<DetailTranslationNotifier>(
        m_linkId, m_services.links, [notifier](QString language) -> QCoro::Task<void> {
            // The inner coroutine takes the pointer and language as parameters so that its frame
            // owns them; it then no longer depends on the outer lambda, which may be destroyed
            // while the call is waiting.
            return [](QPointer<LinkDetailActionsNotifier> actions, QString language) -> QCoro::Task<void> {
                if (actions)
                    co_await actions->setContentLanguage(std::move(language));
            }(notifier, std::move(language));
        });

    // The write access is brought in line first, so that whoever handles changed() already sees
    // the access belonging to the new row.
    connect(m_detail.get(), &LinkDetailState::changed, this, [this] {
        followWorkspace();
        Q_EMIT changed();
    });
    connect(m_actions.get(), &LinkDetailActionsNotifier::changed, this, &LinkState::actionsChanged);
    // The title depends on the translation but is announced by changed(), so both signals are
    // needed.
    connect(m_translation.get(), &DetailTranslationNotifier::changed, this, [this] {
        Q_EMIT translationChanged();
        Q_EMIT changed();
    });
    connect(m_callLog.get(), &LinkApiCallLogState::changed, this, &LinkState::callLogChanged);
}

// Defined here because the header only forward-declares several types held by unique_ptr, and
// deleting them needs their full definitions.
LinkState::~LinkState() = default;

bool LinkState::isLoading() const {
    return m_detail->status() == LinkDetailState::Status::loading;
}

// A finished read without a row means the link is missing. The getters below rely on this check
// before they dereference the link.
bool LinkState::isFound() const {
    return m_detail->status() == LinkDetailState::Status::data && m_detail->link().has_value();
}

QString LinkState::errorMessage() const {
    return m_detail->status() == LinkDetailState::Status::error ? failureMessage(m_detail->error())
                                                                : QString();
}

QString LinkState::title() const {
    if (!isFound())
        return {};
    const LinkEntity shown = m_translation->state().apply(*m_detail->link());
    // A translated title goes first, or the display title would hide it. With stored title "A" and
    // display title "B", a shown translation "C" gives "C"; a translation that leaves the title at
    // "A" falls through to the display title.
    if (m_translation->state().showTranslated && shown.title() != m_detail->link()->title())
        return shown.title();
    return shown.displayTitle().value_or(shown.title());
}

QString LinkState::url() const {
    return isFound() ? m_detail->link()->url().value_or(QString()) : QString();
}

QString LinkState::workspaceId() const {
    return isFound() ? m_detail->link()->workspaceId().value_or(QString()) : QString();
}

bool LinkState::isFavorite() const {
    return isFound() && m_detail->link()->isFavorite();
}

bool LinkState::isRead() const {
    return isFound() && m_detail->link()->isRead();
}

QString LinkState::processingState() const {
    return isFound() ? m_detail->link()->aiProcessingState() : QString();
}

QString LinkState::processingError() const {
    return isFound() ? m_detail->link()->aiProcessingError().value_or(QString()) : QString();
}

bool LinkState::isBusy() const {
    return m_actions->status() == LinkDetailActionsNotifier::Status::loading;
}

QString LinkState::actionError() const {
    return m_actions->status() == LinkDetailActionsNotifier::Status::error
               ? failureMessage(m_actions->error())
               : QString();
}

bool LinkState::canWrite() const {
    // Comes first because a null m_writeAccess means writable below, which must not apply to a
    // link that is not there.
    if (!isFound())
        return false;
    // A link outside any workspace, or without workspaces at all, is the user's own.
    return !m_writeAccess || m_writeAccess->canWrite();
}

bool LinkState::isTranslationShown() const {
    return m_translation->state().showTranslated;
}

bool LinkState::isTranslationLoading() const {
    return m_translation->state().isLoading;
}

int LinkState::callLogCount() const {
    return static_cast<int>(m_callLog->entries().size());
}

void LinkState::refresh() {
    (void)m_detail->invalidate();
    (void)m_callLog->invalidate();
}

void LinkState::markRead() {
    LinkDetailActionsNotifier* actions = m_actions.get();
    startAction(this, "markRead", [actions] { return actions->markRead(); });
}

void LinkState::toggleFavorite() {
    LinkDetailActionsNotifier* actions = m_actions.get();
    startAction(this, "toggleFavorite", [actions] { return actions->toggleFavorite(); });
}

void LinkState::reProcess() {
    LinkDetailActionsNotifier* actions = m_actions.get();
    // The wrapper coroutine drops the result of reProcess(), since startAction() takes only
    // actions that return Task<void>; deleteLink() does the same.
    startAction(this, "reProcess", [actions]() -> QCoro::Task<void> { (void)co_await actions->reProcess(); });
}

void LinkState::deleteLink() {
    LinkDetailActionsNotifier* actions = m_actions.get();
    startAction(this, "deleteLink",
                [actions]() -> QCoro::Task<void> { (void)co_await actions->deleteLink(); });
}

void LinkState::setContentLanguage(const QString& language) {
    LinkDetailActionsNotifier* actions = m_actions.get();
    // The language is captured by value because the action may outlast the caller's string.
    startAction(this, "setContentLanguage",
                [actions, language] { return actions->setContentLanguage(language); });
}

void LinkState::toggleTranslation(const QString& language) {
    if (!isFound())
        return;
    DetailTranslationNotifier* translation = m_translation.get();
    // A copy, so the toggle keeps working on the row it was started with even if the detail is
    // read again meanwhile.
    LinkEntity link = *m_detail->link();
    startAction(this, "toggleTranslation",
                [translation, link, language] { return translation->toggle(link, language); });
}

// Runs at each change of the detail, but replaces the access object only when the workspace
// differs. From team workspace "w1" to "w1" nothing happens; from "w1" to "w2" a new object is
// made; when the link is no longer found the id becomes empty and the object is dropped.
void LinkState::followWorkspace() {
    // Only a team link asks its workspace's members; the user's own links (a guest's among them) are always
    // writable.
    const QString workspace = isFound() && m_detail->link()->isTeamLink() ? workspaceId() : QString();
    if (!m_services.writeAccess || workspace == m_writeAccessWorkspace)
        return;
    m_writeAccessWorkspace = workspace;
    // Destroying the old object also ends its connection, so it can no longer announce changes for
    // the former workspace.
    m_writeAccess.reset();
    if (!workspace.isEmpty()) {
        m_writeAccess = m_services.writeAccess(workspace);
        if (m_writeAccess)
            connect(m_writeAccess.get(), &WorkspaceWriteAccess::changed, this,
                    &LinkState::writeAccessChanged);
    }
    Q_EMIT writeAccessChanged();
}

LinkStateFamily::LinkStateFamily(Make make) : m_make(std::move(make)) {}

LinkStateFamily::~LinkStateFamily() = default;

std::shared_ptr<LinkState> LinkStateFamily::acquire(const QString& linkId) {
    // An unknown id yields an empty weak pointer, whose lock() is null just like that of an
    // expired one, so both cases lead to a new state.
    if (std::shared_ptr<LinkState> live = m_states.value(linkId).lock())
        return live;
    std::shared_ptr<LinkState> made(m_make(linkId).release());
    // Ids let go of are forgotten as new ones come, so the table stays as small as what is held.
    for (auto it = m_states.begin(); it != m_states.end();)
        it = it->expired() ? m_states.erase(it) : std::next(it);
    m_states.insert(linkId, made);
    return made;
}

// The temporary shared pointer ends with this statement, so the result is valid only while some
// holder keeps the state. Callers that need it longer should use acquire().
LinkState* LinkStateFamily::find(const QString& linkId) const {
    return m_states.value(linkId).lock().get();
}

// Expired entries stay in the table until acquire() makes another state, so its size may exceed
// the number of live ones.
int LinkStateFamily::liveCount() const {
    int live = 0;
    for (const std::weak_ptr<LinkState>& state : m_states)
        live += state.expired() ? 0 : 1;
    return live;
}

} // namespace qm
