#pragma once

#include "presentation/providers/pending_add_link_prefill.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace qm {

enum class AddLinkIntakeOutcome { opened, queued, ignoredDuplicate, replaceUnchanged };

struct AddLinkSessionState {
    std::optional<PendingAddLinkPrefill> activePrefill;
    QList<PendingAddLinkPrefill> queue; // oldest first
    bool isNavigating = false;
    bool editorOpen = false;
    bool editorDirty = false;
};

// Keeps at most one add-link editor: a prefill that arrives while the user works in the editor waits in a
// queue and opens when the editor is released; the same prefill twice is ignored; an untouched editor is
// replaced. Every operation is synchronous and changes the state at once.
class AddLinkSessionNotifier : public QObject {
    Q_OBJECT
public:
    // Called with the stored attachment of a prefill that was cancelled, so its copy can be removed.
    using AttachmentDiscarder = std::function<void(const QString& storedPath)>;

    explicit AddLinkSessionNotifier(AttachmentDiscarder discardAttachment = {}, QObject* parent = nullptr);

    const AddLinkSessionState& state() const { return m_state; }
    bool isIdle() const { return !m_state.activePrefill && !m_state.isNavigating && !m_state.editorOpen; }

    AddLinkIntakeOutcome request(const PendingAddLinkPrefill& prefill);
    void claimOpen(const PendingAddLinkPrefill& prefill);
    void registerEditor();
    void unregisterEditor();
    void setEditorDirty();
    void confirmOpened();
    // The editor saved its link (or closed without one when `cancelled`, which drops the prefill's copied
    // attachment); the next queued prefill becomes active and is returned.
    std::optional<PendingAddLinkPrefill> release(bool cancelled = false);
    // Drops the active prefill (its editor is being replaced); queued prefills stay.
    void abandonActive();
    // Puts the prefill behind whatever is open or waiting (an editor that cannot be replaced now); it opens
    // when that editor closes. ignoredDuplicate when it already waits.
    AddLinkIntakeOutcome enqueue(const PendingAddLinkPrefill& prefill);
    // A prefill that will never open: its copied attachment is removed.
    void discard(const PendingAddLinkPrefill& prefill);

Q_SIGNALS:
    // Every change of the state; `previous` is the state before it.
    void stateChanged(const qm::AddLinkSessionState& previous);

private:
    void setState(AddLinkSessionState next);

    AddLinkSessionState m_state;
    AttachmentDiscarder m_discardAttachment;
};

} // namespace qm
