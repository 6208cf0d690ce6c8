#pragma once

#include "presentation/state/app_update_check_result.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <optional>

namespace qm {

class AppUpdate;
class AppUpdateDismissedVersionNotifier;

// True only for a completed check that found an update with a version other than the dismissed one.
bool shouldShowUpdateBanner(bool loading, const std::optional<AppUpdateCheckResult>& result,
                            const std::optional<QString>& dismissedVersion);

// Whether the home screen shows the update banner; follows the check and the dismissed version.
class UpdateBannerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The update banner belongs to the application state")
    Q_PROPERTY(bool shouldShowUpdateBanner READ shouldShow NOTIFY changed)
public:
    UpdateBannerState(AppUpdate& update, AppUpdateDismissedVersionNotifier& dismissed,
                      QObject* parent = nullptr);

    bool shouldShow() const;

Q_SIGNALS:
    void changed();

private:
    AppUpdate& m_update;
    AppUpdateDismissedVersionNotifier& m_dismissed;
};

} // namespace qm
