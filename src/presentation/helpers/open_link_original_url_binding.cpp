/*
 * Publishes one URL to a notifier under a token claimed at construction, taken from a value set
 * directly or from a watched field's text. Setters and field changes only schedule; one deferred
 * publish works out the value, and destruction withdraws it.
 */
#include "presentation/helpers/open_link_original_url_binding.h"

#include "presentation/state/link_detail_actions.h"

#include <QMetaMethod>
#include <QMetaProperty>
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
    schedule();
}

void OpenLinkOriginalUrlBinding::setTextField(QObject* field) {
    if (field == m_field)
        return;
    QObject::disconnect(m_fieldConnection);
    m_fieldConnection = {};
    m_field = field;
    if (field) {
        const QMetaObject* type = field->metaObject();
        const int index = type->indexOfProperty("text");
        const QMetaProperty text = index >= 0 ? type->property(index) : QMetaProperty();
        if (text.hasNotifySignal()) {
            // Found by name at run time: renaming fieldTextChanged or giving it arguments would
            // still compile but leave the field unwatched.
            const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("fieldTextChanged()"));
            m_fieldConnection = QObject::connect(field, text.notifySignal(), this, slot);
        }
    }
    schedule();
}

void OpenLinkOriginalUrlBinding::fieldTextChanged() {
    schedule();
}

void OpenLinkOriginalUrlBinding::schedule() {
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Changes made before the event loop runs again share one publish, which is dropped if the
    // binding is destroyed first.
    QTimer::singleShot(0, this, &OpenLinkOriginalUrlBinding::publish);
}

void OpenLinkOriginalUrlBinding::publish() {
    // Cleared first, so a change set off by the notifier call below can schedule another publish.
    m_scheduled = false;
    std::optional<QString> value = m_url;
    if (m_field) {
        const QString text = m_field->property("text").toString().trimmed();
        // A blank field publishes no URL rather than falling back to m_url.
        value = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    m_published = value;
    if (m_notifier)
        m_notifier->setUrl(m_token, value);
}

} // namespace qm
