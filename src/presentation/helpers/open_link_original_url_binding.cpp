#include "presentation/helpers/open_link_original_url_binding.h"

#include "presentation/state/link_detail_actions.h"

#include <QTimer>

namespace qm {

OpenLinkOriginalUrlBinding::OpenLinkOriginalUrlBinding(OpenLinkOriginalUrlNotifier& notifier, QObject* parent)
    : QObject(parent), m_notifier(&notifier), m_token(notifier.claim()) {}

OpenLinkOriginalUrlBinding::~OpenLinkOriginalUrlBinding() {
    // Ignored by the notifier unless this binding still holds the newest token.
    if (m_notifier)
        m_notifier->setUrl(m_token, std::nullopt);
}

void OpenLinkOriginalUrlBinding::setUrl(const std::optional<QString>& url) {
    const QString trimmed = url.value_or(QString()).trimmed();
    m_url = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &OpenLinkOriginalUrlBinding::publish);
}

void OpenLinkOriginalUrlBinding::publish() {
    m_scheduled = false;
    m_published = m_url;
    if (m_notifier)
        m_notifier->setUrl(m_token, m_url);
}

} // namespace qm
