/*
 * Runs an asynchronous update check and publishes its answer through changed(). A first read and a
 * reconnect both end in invalidate(), which numbers the check it starts, so run() can tell whether
 * its answer is still the newest.
 */
#include "presentation/state/app_update.h"

#include "core/services/connectivity_service.h"

#include <QPointer>

namespace qm {

AppUpdate::AppUpdate(Check check, ConnectivityService* connectivity, QObject* parent)
    : QObject(parent), m_check(std::move(check)) {
    if (connectivity) {
        QPointer<AppUpdate> self(this);
        m_removeReconnect = connectivity->onReconnect([self] {
            if (self)
                self->invalidate();
        });
    }
}

AppUpdate::~AppUpdate() {
    // Empty when no connectivity service was given, as there is then no registration to undo.
    if (m_removeReconnect)
        m_removeReconnect();
}

void AppUpdate::ensureLoaded() {
    if (!m_started)
        invalidate();
}

void AppUpdate::invalidate() {
    m_started = true;
    m_loading = true;
    Q_EMIT changed();
    run(++m_generation);
}

QCoro::Task<void> AppUpdate::run(quint64 generation) {
    // The object can be destroyed while the check is awaited, so this guard is tested before a
    // member is touched again.
    QPointer<AppUpdate> self(this);
    std::optional<AppUpdateCheckResult> result = co_await m_check();
    // A newer check started meanwhile: its answer is the one to keep.
    if (!self || generation != m_generation)
        co_return;
    m_result = std::move(result);
    m_loading = false;
    Q_EMIT changed();
}

QString AppUpdate::latestVersion() const {
    return m_result ? m_result->latestVersion.value_or(QString()) : QString();
}

QString AppUpdate::downloadUrl() const {
    return m_result ? m_result->downloadUrl.value_or(QString()) : QString();
}

QString AppUpdate::storeUrl() const {
    return m_result ? m_result->storeUrl.value_or(QString()) : QString();
}

} // namespace qm
