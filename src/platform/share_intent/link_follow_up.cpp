/*
 * Provides the follow-up that does nothing: both coroutines log the link id and finish at once
 * with false.
 */
#include "platform/share_intent/link_follow_up.h"

#include <QLoggingCategory>

namespace qm {

namespace {
// Debug output stays hidden until a logging rule lowers this category's warning threshold.
Q_LOGGING_CATEGORY(lcFollowUp, "quillmere.intake.followup", QtWarningMsg)
} // namespace

QCoro::Task<bool> NoLinkFollowUp::onEntryCreated(QString linkId) {
    qCDebug(lcFollowUp) << "No entry processing yet for" << linkId;
    co_return false;
}

QCoro::Task<bool> NoLinkFollowUp::pushLinkToRemoteIfOnline(QString linkId) {
    qCDebug(lcFollowUp) << "No server push yet for" << linkId;
    co_return false;
}

} // namespace qm
