#pragma once

#include "core/utils/link_share_profile.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace qm {

struct LinkShareSubject;
class LinkShareMessages;

// The screen a share starts from: its messages, the share options sheet and its snack bar.
class LinkShareUi : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual const LinkShareMessages& messages() const = 0;
    // Shows the options sheet as a modal bottom sheet; the chosen mode, or none when dismissed.
    virtual QCoro::Task<std::optional<LinkShareOutboundMode>>
    chooseShareMode(QList<LinkShareOutboundMode> modes) = 0;
    // Tells, with the messages' linkShareFailed, that the share did not happen.
    virtual void showShareFailed() = 0;
};

// Shares a link in one mode; answers false on failure instead of throwing.
class LinkOutboundSharer {
public:
    virtual ~LinkOutboundSharer() = default;
    virtual QCoro::Task<bool> share(LinkShareSubject link, LinkShareOutboundMode mode,
                                    LinkShareExportSectionTitles titles) = 0;
};

// Offers the link's share modes and runs the chosen one; a failed share shows linkShareFailed
// while the screen is still there.
QCoro::Task<void> launchLinkShare(QPointer<LinkShareUi> ui, LinkShareSubject link,
                                  LinkOutboundSharer* sharer);

} // namespace qm
