#include "presentation/view_models/settings/desktop_proxy_settings_view_model.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/network/desktop_proxy.h"
#include "core/utils/app_logger.h"
#include "presentation/base/platform_actions.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/user_error_text.h"

#include <QRegularExpression>

namespace qm {

namespace {

const QString kTag = QStringLiteral("DesktopProxySettings");

const AppLocalizations& messages() {
    return L10n::instance().current();
}

const QList<DesktopProxyMode> kModes{DesktopProxyMode::none, DesktopProxyMode::system, DesktopProxyMode::custom};

bool isPort(int value) {
    return value >= 1 && value <= 65535;
}

// "user:password@host": whatever stands before the "@" is a secret.
bool holdsCredentials(const QString& text) {
    return text.contains(QLatin1Char('@'));
}

} // namespace

ProxyHostInput ProxyHostInput::parse(const QString& text) {
    ProxyHostInput input;
    QString rest = text.trimmed();
    const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    // Credentials have no place in the address (and would be stored in clear): refused.
    if (rest.contains(QLatin1Char('@'))) {
        input.valid = false;
        return input;
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        rest = rest.left(slash);
    static const QRegularExpression bracketed(QStringLiteral("^\\[([0-9A-Fa-f:.]+)\\](?::(\\d{1,5}))?$"));
    static const QRegularExpression named(QStringLiteral("^([A-Za-z0-9.-]+)(?::(\\d{0,5}))?$"));
    static const QRegularExpression bareIpv6(QStringLiteral("^[0-9A-Fa-f]*:[0-9A-Fa-f:.]*$"));
    QRegularExpressionMatch match;
    if ((match = bracketed.match(rest)).hasMatch() || (match = named.match(rest)).hasMatch()) {
        input.host = match.captured(1);
        if (!match.captured(2).isEmpty())
            input.port = match.captured(2).toInt();
    } else if (bareIpv6.match(rest).hasMatch() && rest.count(QLatin1Char(':')) >= 2) {
        input.host = rest;
    } else if (!rest.isEmpty()) {
        input.valid = false;
    }
    return input;
}

DesktopProxySettingsViewModel::DesktopProxySettingsViewModel(Prompter& prompter, PlatformActions& platform,
                                                             DesktopProxy& proxy, QObject* parent)
    : ViewModel(prompter, platform, parent), m_proxy(proxy), m_hostText(proxy.host()),
      m_portText(QString::number(proxy.port())) {
    connect(&L10n::instance(), &L10n::catalogChanged, this, [this] {
        Q_EMIT textsChanged();
        Q_EMIT changed();
    });
}

QStringList DesktopProxySettingsViewModel::modeLabels() const {
    return {messages().proxyModeNone(), messages().proxyModeSystem(), messages().proxyModeCustom()};
}

int DesktopProxySettingsViewModel::modeIndex() const {
    return int(kModes.indexOf(m_proxy.mode()));
}

QString DesktopProxySettingsViewModel::hostError() const {
    return m_hostInvalid ? messages().proxyHostInvalid() : QString();
}

QString DesktopProxySettingsViewModel::portError() const {
    return m_portInvalid ? messages().proxyPortInvalid() : QString();
}

QString DesktopProxySettingsViewModel::hostNotice() const {
    return m_hostRefused ? messages().proxyHostCredentialsRefused() : QString();
}

void DesktopProxySettingsViewModel::chooseMode(int index) {
    if (index < 0 || index >= kModes.size())
        return;
    platform().lightHaptic();
    m_proxy.setMode(kModes.at(index));
    Q_EMIT changed();
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await persist(); }, {});
}

void DesktopProxySettingsViewModel::setHostText(const QString& text) {
    if (text == m_hostText)
        return;
    if (!m_hostEdit)
        m_hostEdit = HostEdit{false, m_proxy.host(), m_proxy.port()};
    m_hostText = text;
    m_hostRefused = false;
    // Nothing of the edit is stored while it goes on; the field turns red once it holds credentials.
    if (holdsCredentials(text))
        m_hostEdit->heldCredentials = true;
    m_hostInvalid = m_hostEdit->heldCredentials;
    Q_EMIT changed();
}

void DesktopProxySettingsViewModel::finishHostEdit() {
    if (!m_hostEdit)
        return;
    settleHost();
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await persist(); }, {});
}

void DesktopProxySettingsViewModel::settleHost() {
    if (!m_hostEdit)
        return;
    const HostEdit edit = *m_hostEdit;
    m_hostEdit.reset();
    if (edit.heldCredentials) {
        // Whatever reached the proxy since the edit began goes: the address and port of then are in force
        // and shown again, as valid as they were, so the notice that the previous address is kept is true.
        m_proxy.setHost(edit.host);
        m_proxy.setPort(edit.port);
        m_hostText = edit.host;
        m_portText = QString::number(edit.port);
        m_hostInvalid = false;
        m_portInvalid = false;
        m_hostRefused = true;
        Q_EMIT changed();
        return;
    }
    const ProxyHostInput host = ProxyHostInput::parse(m_hostText);
    m_hostInvalid = !host.valid;
    if (host.valid) {
        m_proxy.setHost(host.host);
        // A port typed into the address ("http://proxy:3128") moves into the port field; the address field
        // then shows the host in force, so a later change of the port is not contradicted by it.
        m_hostText = host.host;
        if (host.port)
            m_portText = QString::number(*host.port);
    }
    Q_EMIT changed();
}

void DesktopProxySettingsViewModel::setPortText(const QString& text) {
    if (text == m_portText)
        return;
    m_portText = text;
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await persist(); }, {});
}

void DesktopProxySettingsViewModel::applyPort() {
    bool ok = false;
    const int port = m_portText.trimmed().toInt(&ok);
    m_portInvalid = !ok || !isPort(port);
    // An out-of-range port is refused: the stored one stays in force.
    if (!m_portInvalid)
        m_proxy.setPort(port);
    Q_EMIT changed();
}

QCoro::Task<void> DesktopProxySettingsViewModel::persist() {
    applyPort();
    co_await shown(m_proxy.save());
}

void DesktopProxySettingsViewModel::clearResult() {
    if (!m_result || m_testing)
        return;
    m_result.reset();
    m_resultOk = false;
    Q_EMIT changed();
}

void DesktopProxySettingsViewModel::test() {
    if (m_testing)
        return;
    runAction(kTag, [this]() -> QCoro::Task<void> { co_await testNow(); }, {});
}

QCoro::Task<void> DesktopProxySettingsViewModel::testNow() {
    m_testing = true;
    m_result.reset();
    Q_EMIT changed();
    try {
        // The test goes through the address as typed: it settles the edit going on.
        settleHost();
        co_await persist();
        co_await shown(m_proxy.testHealth());
        m_result = WordedText([] { return messages().proxyTestOk(); });
        m_resultOk = true;
    } catch (const ViewGone&) {
        throw;
    } catch (const AppException& error) {
        AppLogger::log(QStringLiteral("Proxy test failed"), kTag);
        m_result = WordedText([error = std::current_exception()] {
            return messages().proxyTestFailed(userErrorText(error));
        });
        m_resultOk = false;
    } catch (...) {
        AppLogger::log(QStringLiteral("Proxy test failed"), kTag);
        m_result = WordedText([error = std::current_exception()] {
            return messages().proxyTestFailed(userErrorText(error));
        });
        m_resultOk = false;
    }
    m_testing = false;
    Q_EMIT changed();
}

} // namespace qm
