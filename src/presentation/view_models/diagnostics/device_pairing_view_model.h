#pragma once

#include "core/utils/clock.h"
#include "presentation/base/view_model.h"

#include <functional>
#include <optional>

namespace qm {

class QuillmereApiException;

// Pairs this device with a session another device opened: the session id (typed, or given by the address)
// and the nine-digit code from the other device (digits 1 to 9, entered on the keypad that appears 10 s
// after the screen opens). One verification at a time; every failure is shown.
class DevicePairingViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router for the pairing screen")
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    // "123-456-789", grouped in threes as typed.
    Q_PROPERTY(QString groupedCode READ groupedCode NOTIFY changed)
    Q_PROPERTY(bool keypadEnabled READ keypadEnabled NOTIFY changed)
    Q_PROPERTY(bool canRemoveDigit READ canRemoveDigit NOTIFY changed)
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY changed)
public:
    static constexpr int codeLength = 9;
    static constexpr std::chrono::milliseconds keypadDelay{10'000};

    // Sends the verification; answers the requesting device's name when the server gives one.
    using Verify = std::function<QCoro::Task<std::optional<QString>>(QString sessionId, QString code)>;

    struct Dependencies {
        Verify verify;
        Clock& clock;
        // Closes the screen after a success.
        std::function<void()> close;
        // The "session" of the address ("" when none).
        QString routeSession;
    };

    DevicePairingViewModel(Dependencies dependencies, Prompter& prompter, PlatformActions& platform,
                           QObject* parent = nullptr);

    QString sessionId() const { return m_sessionId; }
    void setSessionId(const QString& id);
    bool ready() const { return m_ready; }
    bool busy() const { return m_busy; }
    QString code() const { return m_code; }
    QString groupedCode() const { return grouped(m_code); }
    bool keypadEnabled() const { return m_ready && !m_busy && m_code.size() < codeLength; }
    bool canRemoveDigit() const { return m_ready && !m_busy && !m_code.isEmpty(); }
    bool canVerify() const { return m_ready && !m_busy && m_code.size() == codeLength; }

    Q_INVOKABLE void enterDigit(int digit);
    Q_INVOKABLE void removeDigit();
    Q_INVOKABLE void submit();

    static QString grouped(const QString& digits);
    // What a failed verification says: the server's wait, else its message, else the error's own text.
    static QString failureText(const QuillmereApiException& error);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> verify(QString sessionId, QString code);

    Verify m_verify;
    Clock& m_clock;
    std::function<void()> m_close;
    QString m_sessionId;
    bool m_ready = false;
    bool m_busy = false;
    QString m_code;
    TimerHandle m_keypadTimer;
};

} // namespace qm
