/*
 * Collects a session id and a nine-digit code, hands them to the injected verification coroutine
 * and reports the outcome in a snack bar. Input is gated by two flags: m_ready, set once by the
 * keypad timer, and m_busy, held while a verification runs. submit() checks the input and starts
 * verify(), which closes the screen only after a success. Property changes all go out through the
 * one changed() signal.
 */
#include "presentation/view_models/diagnostics/device_pairing_view_model.h"

#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/utils/app_logger.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/user_error_text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace qm {

namespace {
const AppLocalizations& texts() {
    return L10n::instance().current();
}
} // namespace

DevicePairingViewModel::DevicePairingViewModel(Dependencies dependencies, Prompter& prompter,
                                               PlatformActions& platform, QObject* parent)
    : ViewModel(prompter, platform, parent),
      m_verify(std::move(dependencies.verify)),
      m_clock(dependencies.clock),
      m_close(std::move(dependencies.close)) {
    const QString session = dependencies.routeSession.trimmed();
    // The address's session fills the field; the user may still correct it.
    if (!session.isEmpty())
        m_sessionId = session;
    // The keypad waits, so a code is read off the other device rather than guessed at once.
    m_keypadTimer = m_clock.schedule(keypadDelay, [this] {
        m_ready = true;
        Q_EMIT changed();
    });
}

void DevicePairingViewModel::setSessionId(const QString& id) {
    if (id == m_sessionId)
        return;
    m_sessionId = id;
    Q_EMIT changed();
}

// The dash is written before the fourth and seventh digits, not after the third and sixth, so a
// partial code never ends in one: "123" stays "123" and "1234567" becomes "123-456-7".
QString DevicePairingViewModel::grouped(const QString& digits) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i == 3 || i == 6)
            out += QLatin1Char('-');
        out += digits[i];
    }
    return out;
}

void DevicePairingViewModel::enterDigit(int digit) {
    // Zero is not part of a code. keypadEnabled() turns false at nine digits, so the code cannot
    // grow past its length.
    if (!keypadEnabled() || digit < 1 || digit > 9)
        return;
    m_code += QString::number(digit);
    Q_EMIT changed();
}

void DevicePairingViewModel::removeDigit() {
    if (!canRemoveDigit())
        return;
    m_code.chop(1);
    Q_EMIT changed();
}

// Checks the input itself instead of relying on canVerify(). m_ready needs no test here: digits
// are accepted only after it is set, so before that the code is empty and fails the pattern.
void DevicePairingViewModel::submit() {
    if (m_busy)
        return;
    const QString session = m_sessionId.trimmed();
    static const QRegularExpression nineDigits(QStringLiteral("^[1-9]{9}$"));
    if (session.isEmpty() || !nineDigits.match(m_code).hasMatch()) {
        prompter().showSnackBar(
            {texts().devicePairingInvalidCode(), true, {}, {}, [] { return texts().devicePairingInvalidCode(); }});
        return;
    }
    // verify() takes both strings by value, so editing the session field while the request is
    // running does not alter what was sent.
    runAction(QStringLiteral("DevicePairingViewModel"), [this, session] { return verify(session, m_code); },
              [](const QString& error) { return error.isEmpty() ? texts().errorUnexpected() : error; });
}

// A numeric wait in the details wins over the error code: 29.6 seconds is announced as 30. Details
// that are not a JSON object parse to an empty one, so the lookup finds nothing and the code or
// status decides.
QString DevicePairingViewModel::failureText(const QuillmereApiException& error) {
    if (error.details()) {
        const QJsonObject details = QJsonDocument::fromJson(error.details()->toUtf8()).object();
        const QJsonValue wait = details.value(QStringLiteral("retry_after_seconds"));
        if (wait.isDouble())
            return texts().devicePairingCooldownWait(static_cast<int>(std::round(wait.toDouble())));
    }
    // The server's own words stay in the log: its codes choose the sentence.
    if (error.code() == QLatin1String("invalid_code"))
        return texts().devicePairingCodeRejected();
    // Status 410 means the same as the code, so an expired session is recognised even when the
    // code differs.
    if (error.code() == QLatin1String("session_expired") || error.statusCode() == 410)
        return texts().devicePairingSessionExpired();
    return userErrorText(std::make_exception_ptr(error));
}

QCoro::Task<void> DevicePairingViewModel::verify(QString sessionId, QString code) {
    m_busy = true;
    Q_EMIT changed();
    std::optional<QString> device;
    // The result is a notice that may still be shown when the interface language changes: it keeps how it
    // is worded.
    std::function<QString()> failure;
    try {
        device = co_await shown(m_verify(sessionId, code));
    } catch (const ViewGone&) {
        // This must come before the catch-all, which would otherwise report the closed view as a
        // failed pairing and carry on using the members.
        throw;
    } catch (const QuillmereApiException& error) {
        // The error is captured by copy because the notice may word it again long after this
        // handler has ended.
        failure = [error] { return failureText(error); };
        AppLogger::error(QStringLiteral("Pairing was refused: ") + error.message(),
                         QStringLiteral("DevicePairingViewModel"));
    } catch (...) {
        // The exception pointer keeps an error of unknown type alive for later rewording.
        failure = [error = std::current_exception()] { return userErrorText(error); };
        AppLogger::error(QStringLiteral("Pairing failed"), QStringLiteral("DevicePairingViewModel"),
                         {std::current_exception(), {}, {}, {}});
    }
    // Cleared after success and failure alike, before the notice, so that the keypad works again
    // for another attempt.
    m_busy = false;
    Q_EMIT changed();
    if (failure) {
        prompter().showSnackBar({failure(), true, {}, {}, failure});
        co_return;
    }
    const auto success = [device] {
        return device ? texts().devicePairingPairedWith(*device) : texts().devicePairingSuccess();
    };
    prompter().showSnackBar({success(), false, {}, {}, success});
    // Closing comes last, so nothing after it depends on the screen still being there.
    if (m_close)
        m_close();
}

} // namespace qm
