#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace qm {

class OpenLinkOriginalUrlNotifier;

// Publishes the address of the link open on screen, so the clipboard offer does not propose it again. It
// claims a token when made; only the newest binding's publishes count. A change is published after the
// current event (several changes in a row publish once). When it goes away while its token is still the
// newest, the published address is cleared: a closed page no longer hides that address from the offer.
class OpenLinkOriginalUrlBinding : public QObject {
    Q_OBJECT
public:
    explicit OpenLinkOriginalUrlBinding(OpenLinkOriginalUrlNotifier& notifier, QObject* parent = nullptr);
    ~OpenLinkOriginalUrlBinding() override;

    // Trimmed; blank becomes none. Published after the current event.
    void setUrl(const std::optional<QString>& url);
    // A text field (any object with a notifying "text" property, such as an address field) whose text is
    // published instead of the URL, and again whenever it changes; null goes back to the URL. A field that
    // is destroyed is simply no longer listened to.
    Q_INVOKABLE void setTextField(QObject* field);
    QObject* textField() const { return m_field; }
    int token() const { return m_token; }
    const std::optional<QString>& lastPublished() const { return m_published; }

private Q_SLOTS:
    void fieldTextChanged();

private:
    void schedule();
    void publish();

    QPointer<OpenLinkOriginalUrlNotifier> m_notifier;
    int m_token = 0;
    std::optional<QString> m_url;
    QPointer<QObject> m_field;
    QMetaObject::Connection m_fieldConnection;
    std::optional<QString> m_published;
    bool m_scheduled = false;
};

} // namespace qm
