/*
 * Keeps the stored row of one link ready for a detail view, reading it at construction, on a user
 * change and on request. Reads may overlap; each takes a number, and only the newest may change
 * the state.
 */
#include "presentation/state/link_detail_state.h"

#include "domain/repositories/link_repository.h"
#include "presentation/state/current_user.h"

#include <QPointer>

namespace qm {

LinkDetailState::LinkDetailState(QString linkId, LinkRepository& links, CurrentUser& user, QObject* parent)
    : QObject(parent), m_linkId(std::move(linkId)), m_links(links), m_user(user) {
    // With this object as context, the connection ends when it is destroyed.
    connect(&user, &CurrentUser::changed, this, [this] { invalidate(); });
    invalidate();
}

QCoro::Task<void> LinkDetailState::invalidate() {
    QPointer<LinkDetailState> self(this);
    LinkRepository& links = m_links;
    const quint64 read = ++m_reads;
    const QString linkId = m_linkId;
    // Taken anew for every read, so a user change leads to a lookup under the new id.
    const QString userId = m_user.idOrGuest();
    std::optional<LinkEntity> link;
    std::exception_ptr failure;
    try {
        link = co_await links.getLinkById(linkId, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // A later read (a new user, another invalidation) decides what is shown.
    if (!self || read != m_reads)
        co_return;
    if (failure) {
        // The link of the last good read stays beside the error.
        m_status = Status::error;
        m_error = failure;
    } else {
        m_status = Status::data;
        m_error = nullptr;
        m_link = std::move(link);
    }
    Q_EMIT changed();
}

} // namespace qm
