#pragma once

#include <QCoroTask>
#include <QRectF>
#include <QString>
#include <QUrl>

namespace qm {

enum class ShareSheetResult { success, dismissed, unavailable };

// The platform's outbound sharing: share sheet and external URL launcher. Helpers take it as a
// parameter so tests can substitute a fake.
class SystemShare {
public:
    virtual ~SystemShare() = default;
    // Shows the share sheet with a text; `anchor` is the scene rectangle the sheet points at.
    virtual QCoro::Task<ShareSheetResult> shareText(QString text, QString subject, QRectF anchor) = 0;
    // Opens the URL in an external application (browser, mail program); false when none took it.
    virtual QCoro::Task<bool> openExternalUrl(QUrl url) = 0;
};

// The desktop implementation: where no share sheet exists the text goes to the clipboard.
class DesktopSystemShare final : public SystemShare {
public:
    QCoro::Task<ShareSheetResult> shareText(QString text, QString subject, QRectF anchor) override;
    QCoro::Task<bool> openExternalUrl(QUrl url) override;
};

} // namespace qm
