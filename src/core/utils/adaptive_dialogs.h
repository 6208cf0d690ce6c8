#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class QQuickItem;

namespace qm {

// One entry of a context menu, in display order.
struct AdaptiveMenuItem {
    QString label;
    QString icon; // an icon name of the application's assets, or empty
    std::function<void()> action;
    // How `label` is worded, when the open menu should follow a change of the interface language; it reads
    // nothing that the screen owns.
    std::function<QString()> word;
};

// An entry whose label `word` gives now, and again whenever the interface language changes while the menu is
// open.
AdaptiveMenuItem wordedMenuItem(std::function<QString()> word, QString icon, std::function<void()> action);

// Shows the context menu at `position` (window coordinates) over the window of `context` and returns at once.
// Choosing an entry closes the menu and runs its action once; dismissing it runs none. The entries that know
// their wording follow a change of the interface language while the menu is open.
void showAdaptiveContextMenu(QQuickItem* context, QList<AdaptiveMenuItem> items, QPointF position);

// The four texts of a confirmation.
struct AdaptiveConfirmTexts {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
};

// A modal confirmation over the window of `context`: true for confirm, false for cancel, nothing when
// dismissed.
QCoro::Task<std::optional<bool>> showAdaptiveConfirmDialog(QQuickItem* context, QString title,
                                                           QString message, QString confirmLabel,
                                                           QString cancelLabel, bool isDestructive = false);
// The same, with the texts `word` gives now, and again whenever the interface language changes while the
// dialog is open; it reads nothing that the screen owns.
QCoro::Task<std::optional<bool>> showAdaptiveConfirmDialog(QQuickItem* context,
                                                           std::function<AdaptiveConfirmTexts()> word,
                                                           bool isDestructive = false);

} // namespace qm
