#pragma once

#include "core/services/app_mode_service.h"

#include <QObject>
#include <QString>

#include <optional>

namespace qm {

// The application mode as the screens watch it: the live mode (none until the first change after this
// object was made) and the mode the service had when this object was made, which stands in meanwhile.
class AppModeState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLiveMode READ hasLiveMode NOTIFY modeChanged)
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
public:
    explicit AppModeState(AppModeService& service, QObject* parent = nullptr);

    // The latest change, none before the first.
    const std::optional<AppMode>& liveMode() const { return m_live; }
    bool hasLiveMode() const { return m_live.has_value(); }
    // The service's mode when this object was made; not updated afterwards.
    AppMode initialMode() const { return m_initial; }
    // The live mode, or the initial one while there is none.
    AppMode mode() const { return m_live.value_or(m_initial); }
    // "offline", "online" or "syncing"
    QString modeName() const;

Q_SIGNALS:
    void modeChanged();

private:
    AppMode m_initial;
    std::optional<AppMode> m_live;
};

} // namespace qm
