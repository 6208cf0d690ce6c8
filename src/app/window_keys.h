#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qm {

// The window's keys on a page that has no answer of its own to them (the application frame asks the page
// shown first, and a page under another hears nothing): Ctrl+N opens the new link's editor over the page
// shown, or says that an editor is open already; Ctrl+F opens the search page over it; F5 syncs the user's
// library, as home's pull does, and says so when the sync fails. Over the running application's container.
class WindowKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    Q_INVOKABLE void addLink();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void refresh();

    // The sync of refresh(); completes when it has ended and its failure is shown. One at a time: a second
    // request while one runs adds nothing.
    QCoro::Task<void> refreshNow();

private:
    bool m_refreshing = false;
};

} // namespace qm
