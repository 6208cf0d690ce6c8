#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace qm {

class PlatformActions;
class Prompter;

// How deleting a link ended.
enum class LinkDeleteOutcome { declined, deleted, failed };

// Deleting a link as every screen asks for it: the destructive question, then a light haptic and
// `deleteLink` (true when the link is gone). Ends with ViewGone, as ViewModel::shown() does, when `screen`
// went while the question was open or the delete ran.
QCoro::Task<LinkDeleteOutcome> confirmAndDeleteLink(QPointer<const QObject> screen, Prompter* prompter,
                                                    PlatformActions* platform,
                                                    std::function<QCoro::Task<bool>()> deleteLink);

} // namespace qm
