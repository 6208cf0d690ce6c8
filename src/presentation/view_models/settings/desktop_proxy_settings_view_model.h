#pragma once

#include "presentation/base/view_model.h"

#include <QString>
#include <QStringList>
#include <QTimer>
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

// The proxy block of the account screens: the mode (no proxy, system, custom host and port), saved at every
// change, and a test of the API's health endpoint through the current setting.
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
    // Why the typed host or port was not stored; empty when both were.
    Q_PROPERTY(QString hostError READ hostError NOTIFY changed)
    Q_PROPERTY(QString portError READ portError NOTIFY changed)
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
    bool isTesting() const { return m_testing; }
    QString resultText() const { return m_result.value_or(QString()); }
    bool resultOk() const { return m_resultOk; }

    Q_INVOKABLE void chooseMode(int index);
    // Every keystroke of the address field; what is stored is the settled text (editing finished, or a
    // pause in typing), never a step of an edit that turns out to hold credentials.
    Q_INVOKABLE void setHostText(const QString& text);
    // The address field's editing finished (Enter or focus leaves it): the text is settled and stored when
    // valid; the next keystroke starts a new edit.
    Q_INVOKABLE void finishHostEdit();
    Q_INVOKABLE void setPortText(const QString& text);
    Q_INVOKABLE void test();

    // The awaited forms, for tests.
    QCoro::Task<void> persist();
    // How long typing must pause before the address is stored.
    static constexpr std::chrono::milliseconds kHostSettleDelay{1500};
    QCoro::Task<void> testNow();

Q_SIGNALS:
    void changed();
    void textsChanged();

private:
    void applyFields();

    DesktopProxy& m_proxy;
    QString m_hostText;
    // The edit of the address field that is going on: what was in force when it began, and whether any step
    // of it held credentials ("user:password@").
    struct HostEdit {
        QString host;
        int port = 0;
        QString portText;
        bool heldCredentials = false;
    };
    std::optional<HostEdit> m_hostEdit;
    QTimer* m_hostSettle = nullptr;
    // The next store settles the address: a port typed into it moves into the port field.
    bool m_settleHost = false;
    QString m_portText;
    bool m_hostInvalid = false;
    bool m_portInvalid = false;
    bool m_testing = false;
    std::optional<QString> m_result;
    bool m_resultOk = false;
};

} // namespace qm
