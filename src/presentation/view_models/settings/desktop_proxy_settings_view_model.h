#pragma once

#include "presentation/base/view_model.h"
#include "presentation/helpers/language_follow.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qm {

class DesktopProxy;

// A proxy address as typed, made fit to store: the scheme ("http://") and any path are dropped, and a
// trailing ":port" is taken out as the port. `valid` is false when what is left is no host name or address.
struct ProxyHostInput {
    QString host;
    std::optional<int> port; // a port that was typed into the address
    bool valid = true;

    static ProxyHostInput parse(const QString& text);
};

// The proxy block of the account screens: the mode (no proxy, system, custom host and port) and a test of the
// API's health endpoint through the current setting. The mode and the port are saved at every change; the
// address only when its editing finishes or a test runs, never a step of typing it (typed key by key,
// "admin:4711@proxy.corp" passes through "admin:4711"), and never an address that held credentials.
class DesktopProxySettingsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that shows the proxy settings")
    Q_PROPERTY(QStringList modeLabels READ modeLabels NOTIFY textsChanged)
    // 0 none, 1 system, 2 custom.
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY changed)
    Q_PROPERTY(bool custom READ isCustom NOTIFY changed)
    Q_PROPERTY(QString hostText READ hostText NOTIFY changed)
    Q_PROPERTY(QString portText READ portText NOTIFY changed)
    // Why the typed host or port is not stored; empty when the field holds what is stored (or will be).
    Q_PROPERTY(QString hostError READ hostError NOTIFY changed)
    Q_PROPERTY(QString portError READ portError NOTIFY changed)
    // After an address with credentials was refused: why the field shows the previous address again.
    Q_PROPERTY(QString hostNotice READ hostNotice NOTIFY changed)
    Q_PROPERTY(bool testing READ isTesting NOTIFY changed)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(bool resultOk READ resultOk NOTIFY changed)
public:
    DesktopProxySettingsViewModel(Prompter& prompter, PlatformActions& platform, DesktopProxy& proxy,
                                  QObject* parent = nullptr);

    QStringList modeLabels() const;
    int modeIndex() const;
    bool isCustom() const { return modeIndex() == 2; }
    QString hostText() const { return m_hostText; }
    QString portText() const { return m_portText; }
    QString hostError() const;
    QString portError() const;
    QString hostNotice() const;
    bool isTesting() const { return m_testing; }
    QString resultText() const { return m_result.text(); }
    // Forgets the last test's result: it told of a moment that has passed (a sign-in went through since).
    void clearResult();
    bool resultOk() const { return m_resultOk; }

    Q_INVOKABLE void chooseMode(int index);
    // Every keystroke of the address field: nothing is stored until the edit finishes.
    Q_INVOKABLE void setHostText(const QString& text);
    // The address field's editing finished (Return, Tab or the focus leaving it within the window; the
    // window losing the focus is no end): the text is stored when valid and free of credentials; an edit
    // that held credentials at any step stores nothing, and the address and port in force when the edit
    // began are in force (and shown) again. The next keystroke starts a new edit.
    Q_INVOKABLE void finishHostEdit();
    Q_INVOKABLE void setPortText(const QString& text);
    Q_INVOKABLE void test();

    // The awaited forms, for tests. persist() stores the mode and the port, never an unfinished address.
    QCoro::Task<void> persist();
    QCoro::Task<void> testNow();

Q_SIGNALS:
    void changed();
    void textsChanged();

private:
    // Ends the address edit going on: stores its text in the proxy when it may be stored.
    void settleHost();
    void applyPort();

    DesktopProxy& m_proxy;
    QString m_hostText;
    // The edit of the address field going on, and whether any step of it held credentials ("user:pw@").
    struct HostEdit {
        bool heldCredentials = false;
        // What was in force when the edit began: a refused edit leaves exactly this.
        QString host;
        int port = 0;
    };
    std::optional<HostEdit> m_hostEdit;
    QString m_portText;
    bool m_hostInvalid = false;
    bool m_hostRefused = false;
    bool m_portInvalid = false;
    bool m_testing = false;
    WordedText m_result;
    bool m_resultOk = false;
};

} // namespace qm
