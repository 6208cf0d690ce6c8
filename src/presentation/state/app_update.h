#pragma once

#include "presentation/state/app_update_check_result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace qm {

class ConnectivityService;

// The answer of the update check for the banner: checked when first read and again every time the
// application comes back online; the previous answer stays until the next check completes, and only the
// newest check's answer is kept.
class AppUpdate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The update check belongs to the application state")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY changed)
    Q_PROPERTY(QString downloadUrl READ downloadUrl NOTIFY changed)
    Q_PROPERTY(QString storeUrl READ storeUrl NOTIFY changed)
public:
    // One check with a new service each time; never fails.
    using Check = std::function<QCoro::Task<std::optional<AppUpdateCheckResult>>()>;

    // `connectivity` may be null (no re-check on reconnect).
    AppUpdate(Check check, ConnectivityService* connectivity, QObject* parent = nullptr);
    ~AppUpdate() override;

    // Starts the first check unless one has run.
    void ensureLoaded();
    // Drops nothing, starts a new check; a running one's answer is then ignored.
    Q_INVOKABLE void invalidate();

    bool loading() const { return m_loading; }
    const std::optional<AppUpdateCheckResult>& result() const { return m_result; }
    bool updateAvailable() const { return m_result && m_result->updateAvailable; }
    QString latestVersion() const;
    QString downloadUrl() const;
    QString storeUrl() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> run(quint64 generation);

    Check m_check;
    std::function<void()> m_removeReconnect;
    bool m_started = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::optional<AppUpdateCheckResult> m_result;
};

} // namespace qm
