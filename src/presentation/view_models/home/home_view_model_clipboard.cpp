// The home screen's clipboard offer: what it shows, its withdrawal after eight seconds, and where an accepted
// link or file goes (saved at once, or the prefilled editor, as the user's share setting says).
#include "presentation/view_models/home/home_view_model.h"

#include "platform/share_intent/share_intent_service.h"
#include "platform/share_intent/shared_media_record.h"
#include "presentation/providers/pending_add_link_prefill.h"
#include "presentation/providers/share_settings.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/view_models/home/home_rules.h"
#include "presentation/view_models/home/home_view_model_support.h"

namespace qm {

using home::catalog;
using home::kLogTag;

bool HomeViewModel::clipboardOffered() const {
    return m_services.clipboard.offered();
}

QString HomeViewModel::clipboardType() const {
    return m_services.clipboard.type();
}

QString HomeViewModel::clipboardPreview() const {
    const std::optional<ClipboardContent>& content = m_services.clipboard.content();
    return content ? home::clipboardPreview(content->url, content->rawText) : QString();
}

void HomeViewModel::onClipboardChanged() {
    m_clipboardTimer.cancel();
    if (m_services.clipboard.offered()) {
        // The offer withdraws itself after 8 seconds, as a dismiss would.
        QPointer<HomeViewModel> self(this);
        m_clipboardTimer = m_services.clock.schedule(std::chrono::milliseconds(home::kClipboardOfferMs), [self] {
            if (self)
                self->dismissClipboard();
        });
    }
    Q_EMIT clipboardChanged();
}

void HomeViewModel::acceptClipboard() {
    m_clipboardTimer.cancel();
    const std::optional<ClipboardContent> content = m_services.clipboard.accept();
    if (!content)
        return;
    const QString url = content->url.value_or(QString()).trimmed();
    if (url.isEmpty()) {
        // A copied document or image path: the file goes to the share intake exactly as a dropped file does.
        const std::optional<QString> path = home::clipboardFilePath(content->rawText);
        if (!path) {
            snack([] { return catalog().homeClipboardFileMissing(); }, true);
            return;
        }
        SharedMediaRecord record;
        record.type = SharedMediaRecord::Type::file;
        record.path = *path;
        runAction(kLogTag,
                  [this, record]() -> QCoro::Task<void> { co_await m_services.actions.storeSharedFile(record); },
                  [](const QString& error) { return catalog().homeLinkSaveFailed(error); });
        return;
    }
    if (m_services.shareBehaviour.behaviour() != ShareBehaviour::showDialog) {
        const QString sourceType = QStringLiteral("clipboard");
        SharePrefillSaveRequest request{url, m_services.actions.defaultSaveWorkspaceId(),
                                        m_services.actions.initialIsPrivateFor(sourceType), sourceType};
        runAction(kLogTag,
                  [this, request]() -> QCoro::Task<void> { co_await m_services.actions.saveFromPrefill(request); },
                  [](const QString& error) { return catalog().homeLinkSaveFailed(error); });
        return;
    }
    PendingAddLinkPrefill prefill;
    prefill.url = url;
    prefill.sourceType = QStringLiteral("clipboard");
    prefill.hasAttachment = false;
    openAddLink(prefill);
}

void HomeViewModel::dismissClipboard() {
    m_clipboardTimer.cancel();
    m_services.clipboard.dismiss();
}

} // namespace qm
