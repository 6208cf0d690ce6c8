/*
 * Holds the whole add-link session in one value, m_state; an operation that changes it builds the
 * next value and passes it to setState(), which swaps it in and then signals. A prefill accepted
 * by request() becomes active with isNavigating set, claimOpen() or confirmOpened() ends the
 * navigating phase, and registerEditor() and setEditorDirty() record what the editor is doing.
 * release() ends the active prefill and promotes the oldest queued one, while unregisterEditor()
 * does so only when no prefill is active. Prefills are compared by identityKey() alone.
 */
#include "presentation/providers/add_link_session.h"

#include "core/utils/app_logger.h"
#include "platform/share_intent/share_intent_diag.h"

namespace qm {

namespace {

const QString kTag = QStringLiteral("AddLinkSession");

void log(const QString& message) {
    AppLogger::log(message, kTag);
}

QString clip(const std::optional<QString>& text) {
    return ShareIntentDiag::clip(text);
}

QString keyOf(const std::optional<PendingAddLinkPrefill>& prefill) {
    return prefill ? prefill->identityKey() : QStringLiteral("null");
}

} // namespace

AddLinkSessionNotifier::AddLinkSessionNotifier(AttachmentDiscarder discardAttachment, QObject* parent)
    : QObject(parent), m_discardAttachment(std::move(discardAttachment)) {}

// The new state is in place before the signal goes out, so a directly connected slot that reads
// state() sees the new one and gets the old one as the argument. Callers move their local value in
// here and must read m_state, not that local, afterwards.
void AddLinkSessionNotifier::setState(AddLinkSessionState next) {
    const AddLinkSessionState previous = std::exchange(m_state, std::move(next));
    Q_EMIT stateChanged(previous);
}

// The checks run from narrowest to widest: same key as the active prefill, same key in the queue,
// untouched editor, idle session, and otherwise the queue. With A active and its editor not yet
// registered, B is queued: editorOpen is false, so nothing is replaced, and the active prefill
// means the session is not idle.
AddLinkIntakeOutcome AddLinkSessionNotifier::request(const PendingAddLinkPrefill& prefill) {
    const QString key = prefill.identityKey();
    const QString url = clip(prefill.url);
    if (m_state.activePrefill && m_state.activePrefill->identityKey() == key) {
        log(QStringLiteral("session.request IGNORED_DUP (active) key=") + key + QStringLiteral(" url=") +
            url);
        return AddLinkIntakeOutcome::ignoredDuplicate;
    }
    for (const PendingAddLinkPrefill& queued : m_state.queue) {
        if (queued.identityKey() == key) {
            log(QStringLiteral("session.request IGNORED_DUP (queue) key=") + key + QStringLiteral(" url=") +
                url);
            return AddLinkIntakeOutcome::ignoredDuplicate;
        }
    }
    // The state is left as it is here: the new prefill is neither active nor queued after this
    // answer, so the caller has to carry out the replacement.
    if (m_state.editorOpen && !m_state.editorDirty) {
        log(QStringLiteral("session.request REPLACE_UNCHANGED key=") + key + QStringLiteral(" url=") + url);
        return AddLinkIntakeOutcome::replaceUnchanged;
    }
    if (isIdle()) {
        // Prefills queued while a replaced editor was opening keep their place behind this one.
        AddLinkSessionState next;
        next.activePrefill = prefill;
        next.queue = m_state.queue;
        // Set together with the active prefill, so that the session counts as busy before any
        // editor has registered.
        next.isNavigating = true;
        setState(std::move(next));
        log(QStringLiteral("session.request OPENED key=") + key + QStringLiteral(" url=") + url);
        return AddLinkIntakeOutcome::opened;
    }
    AddLinkSessionState next = m_state;
    next.queue.append(prefill);
    setState(std::move(next));
    log(QStringLiteral("session.request QUEUED key=") + key + QStringLiteral(" url=") + url +
        QStringLiteral(" queueLen=") + QString::number(m_state.queue.size()) + QStringLiteral(" active=") +
        keyOf(m_state.activePrefill));
    return AddLinkIntakeOutcome::queued;
}

// A prefill that is already active wins over the incoming one; the incoming one is only logged.
// Either way the navigating phase ends and the signal is emitted.
void AddLinkSessionNotifier::claimOpen(const PendingAddLinkPrefill& prefill) {
    AddLinkSessionState next = m_state;
    if (m_state.activePrefill) {
        log(QStringLiteral("session.claimOpen KEEP_ACTIVE incoming=") + prefill.identityKey() +
            QStringLiteral(" active=") + keyOf(m_state.activePrefill) +
            QStringLiteral(" (incoming prefill NOT applied to session)"));
    } else {
        next.activePrefill = prefill;
        log(QStringLiteral("session.claimOpen SET key=") + prefill.identityKey() + QStringLiteral(" url=") +
            clip(prefill.url));
    }
    next.isNavigating = false;
    setState(std::move(next));
}

void AddLinkSessionNotifier::registerEditor() {
    AddLinkSessionState next = m_state;
    next.editorOpen = true;
    // A newly registered editor starts untouched, whatever the previous one left behind.
    next.editorDirty = false;
    setState(std::move(next));
}

void AddLinkSessionNotifier::unregisterEditor() {
    // After release() both flags are already false, so an editor closing later stops here and
    // cannot promote a second queued prefill.
    if (!m_state.editorOpen && !m_state.editorDirty)
        return;
    AddLinkSessionState next = m_state;
    next.editorOpen = false;
    next.editorDirty = false;
    // An editor that holds no prefill (an edit page, or one whose prefill was given up) hands over to the
    // share waiting behind it as it closes: nothing else would ever open it.
    if (!next.activePrefill && !next.isNavigating && !next.queue.isEmpty()) {
        next.activePrefill = next.queue.takeFirst();
        next.isNavigating = true;
        log(QStringLiteral("session.unregister PROMOTE next=") + next.activePrefill->identityKey() +
            QStringLiteral(" url=") + clip(next.activePrefill->url) + QStringLiteral(" queueLeft=") +
            QString::number(next.queue.size()));
    }
    setState(std::move(next));
}

// Unlike request(), this compares with the queue only, so a prefill with the key of the active one
// is still appended.
AddLinkIntakeOutcome AddLinkSessionNotifier::enqueue(const PendingAddLinkPrefill& prefill) {
    for (const PendingAddLinkPrefill& queued : m_state.queue) {
        if (queued.identityKey() == prefill.identityKey())
            return AddLinkIntakeOutcome::ignoredDuplicate;
    }
    AddLinkSessionState next = m_state;
    next.queue.append(prefill);
    setState(std::move(next));
    log(QStringLiteral("session.enqueue QUEUED key=") + prefill.identityKey() + QStringLiteral(" url=") +
        clip(prefill.url) + QStringLiteral(" queueLen=") + QString::number(m_state.queue.size()));
    return AddLinkIntakeOutcome::queued;
}

// Needs the flag, a path and a discarder; the session state is not touched, so a queued entry
// would stay queued.
void AddLinkSessionNotifier::discard(const PendingAddLinkPrefill& prefill) {
    if (prefill.hasAttachment && prefill.attachmentPath && m_discardAttachment)
        m_discardAttachment(*prefill.attachmentPath);
}

void AddLinkSessionNotifier::setEditorDirty() {
    // Only the first edit of an open editor changes the state, so later keystrokes emit no signal.
    if (!m_state.editorOpen || m_state.editorDirty)
        return;
    AddLinkSessionState next = m_state;
    next.editorDirty = true;
    setState(std::move(next));
}

void AddLinkSessionNotifier::confirmOpened() {
    if (!m_state.isNavigating)
        return;
    log(QStringLiteral("session.confirmOpened key=") + keyOf(m_state.activePrefill));
    AddLinkSessionState next = m_state;
    next.isNavigating = false;
    setState(std::move(next));
}

// With A active and B, C queued, the result is B active, C queued, isNavigating true and B
// returned. Does nothing when there is neither an active prefill nor a navigation, as after
// abandonActive().
std::optional<PendingAddLinkPrefill> AddLinkSessionNotifier::release(bool cancelled) {
    if (!m_state.activePrefill && !m_state.isNavigating)
        return std::nullopt;
    const QString released = keyOf(m_state.activePrefill);
    // Must come before the state is replaced below, because the path is read from the prefill that
    // is about to go.
    if (cancelled && m_state.activePrefill && m_state.activePrefill->attachmentPath && m_discardAttachment)
        m_discardAttachment(*m_state.activePrefill->attachmentPath);
    if (m_state.queue.isEmpty()) {
        // Clears the editor flags too, so the session is idle at once, even before the editor
        // calls unregisterEditor().
        setState(AddLinkSessionState{});
        log(QStringLiteral("session.release CLEAR released=") + released);
        return std::nullopt;
    }
    AddLinkSessionState next;
    next.queue = m_state.queue;
    next.activePrefill = next.queue.takeFirst();
    next.isNavigating = true;
    // Copied out first, since the next line moves the state away and a slot of the signal may
    // change m_state again.
    const PendingAddLinkPrefill promoted = *next.activePrefill;
    setState(std::move(next));
    log(QStringLiteral("session.release PROMOTE released=") + released + QStringLiteral(" next=") +
        promoted.identityKey() + QStringLiteral(" url=") + clip(promoted.url) +
        QStringLiteral(" queueLeft=") + QString::number(m_state.queue.size()));
    return promoted;
}

// Leaves editorOpen and editorDirty alone, so with an editor still open the session is not idle
// until unregisterEditor() runs. The attachment is not discarded here.
void AddLinkSessionNotifier::abandonActive() {
    if (!m_state.activePrefill && !m_state.isNavigating)
        return;
    AddLinkSessionState next = m_state;
    next.activePrefill.reset();
    next.isNavigating = false;
    setState(std::move(next));
}

} // namespace qm
