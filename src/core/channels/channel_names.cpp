/*
 * Returns the three channel names compiled in from preprocessor definitions, and stops the build
 * when one is undefined instead of falling back to a default.
 */
#include "core/channels/channel_names.h"

#if !defined(QM_SHARE_METHOD_CHANNEL) || !defined(QM_SHARE_EVENT_CHANNEL) ||                                 \
    !defined(QM_APP_LINKS_EVENT_CHANNEL)
#error "The channel names come from the build settings (src/CMakeLists.txt)."
#endif

namespace qm {

QString shareMethodChannelName() {
    return QStringLiteral(QM_SHARE_METHOD_CHANNEL);
}
QString shareEventChannelName() {
    return QStringLiteral(QM_SHARE_EVENT_CHANNEL);
}
QString appLinksEventChannelName() {
    return QStringLiteral(QM_APP_LINKS_EVENT_CHANNEL);
}

} // namespace qm
