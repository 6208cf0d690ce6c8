#include "presentation/base/snack_bar_queue.h"

#include "l10n/l10n.h"

namespace qm {

namespace {
void reword(SnackBarMessage& message) {
    if (message.word) {
        QString text = message.word();
        if (!text.isNull())
            message.text = std::move(text);
    }
    if (message.wordAction) {
        QString label = message.wordAction();
        if (!label.isNull())
            message.actionLabel = std::move(label);
    }
}
} // namespace

SnackBarQueue::SnackBarQueue(QObject* parent) : QObject(parent), m_clock(&Clock::system()) {
    // The account's language can arrive while a notice is shown: the notices that know their wording follow.
    // Only the code that raised a notice knows which of its words are the catalogue's and which are a name
    // someone typed, so a notice given as plain text stays as it was raised.
    connect(&L10n::instance(), &L10n::catalogChanged, this, [this] {
        if (m_current)
            reword(*m_current);
        for (SnackBarMessage& message : m_pending)
            reword(message);
        if (m_current)
            Q_EMIT currentChanged();
    });
}

void SnackBarQueue::enqueue(SnackBarMessage message) {
    m_pending.push_back(std::move(message));
    m_pendingStays.push_back(false);
    if (!m_current)
        showNext();
    else
        Q_EMIT currentChanged(); // the pending count
}

void SnackBarQueue::enqueueUntilDismissed(SnackBarMessage message) {
    m_pending.push_back(std::move(message));
    m_pendingStays.push_back(true);
    if (!m_current)
        showNext();
    else
        Q_EMIT currentChanged();
}

void SnackBarQueue::show(const QString& text, bool isError) {
    SnackBarMessage message;
    message.text = text;
    message.isError = isError;
    enqueue(std::move(message));
}

void SnackBarQueue::dismiss() {
    m_timer.cancel();
    m_current.reset();
    showNext();
}

void SnackBarQueue::triggerAction() {
    if (!m_current || !m_current->action)
        return;
    std::function<void()> action = std::move(m_current->action);
    dismiss();
    action();
}

void SnackBarQueue::withdraw(const QString& text) {
    bool waitingGone = false;
    for (size_t i = m_pending.size(); i-- > 0;) {
        if (m_pending[i].text != text)
            continue;
        m_pending.erase(m_pending.begin() + std::ptrdiff_t(i));
        if (i < m_pendingStays.size())
            m_pendingStays.erase(m_pendingStays.begin() + std::ptrdiff_t(i));
        waitingGone = true;
    }
    if (m_current && m_current->text == text)
        dismiss();
    else if (waitingGone)
        Q_EMIT currentChanged(); // the pending count
}

void SnackBarQueue::showNext() {
    if (!m_pending.empty()) {
        m_current = std::move(m_pending.front());
        m_pending.pop_front();
        const bool stays = !m_pendingStays.empty() && m_pendingStays.front();
        if (!m_pendingStays.empty())
            m_pendingStays.pop_front();
        const int ms = m_current->actionLabel.isEmpty() ? plainMs : actionMs;
        if (!stays)
            m_timer = m_clock->schedule(std::chrono::milliseconds(ms), [this] { dismiss(); });
    }
    Q_EMIT currentChanged();
}

} // namespace qm
