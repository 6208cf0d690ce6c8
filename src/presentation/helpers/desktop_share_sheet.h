#pragma once

#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/helpers/system_share.h"

namespace qm {

class PlatformActions;
class Prompter;

// The share sheet of a desktop that has none: a small sheet offering "Copy link", "Send by e-mail" (a
// mailto: address for the mail program) and, for files, "Save as...". Addresses go out only through the
// platform actions' rules (web addresses to the browser, mailto: to the mail program).
class DesktopShareSheet final : public SystemShare, public OutboundSharePlatform {
public:
    DesktopShareSheet(Prompter& prompter, PlatformActions& platform);

    QCoro::Task<ShareSheetResult> shareText(QString text, QString subject, QRectF anchor) override;
    QCoro::Task<bool> openExternalUrl(QUrl url) override;
    QCoro::Task<ShareSheetResult> shareFiles(QList<SharedFile> files, QString text) override;
    QCoro::Task<void> saveFile(QByteArray bytes, QString suggestedName) override;

    // "mailto:?subject=…&body=…" with both parts percent-encoded.
    static QUrl mailtoFor(const QString& subject, const QString& body);

private:
    Prompter& m_prompter;
    PlatformActions& m_platform;
};

} // namespace qm
