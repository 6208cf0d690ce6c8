#include "host/host_program.h"

#include "core/channels/channel_registry.h"
#include "host/app_delegate.h"
#include "host/app_links_plugin.h"
#include "host/bundle_info.h"
#include "host/main_window.h"
#include "host/pending_share_store.h"
#include "host/security_scoped_access.h"
#include "host/share_intent_host_plugin.h"
#include "host/single_instance.h"

#include <QDir>
#include <QGuiApplication>

#ifndef QM_APP_VERSION
#define QM_APP_VERSION "0.0.0"
#endif

namespace qm::host {

int runHostProgram(int argc, char** argv) {
    // The application object takes its own options out of argv; what is left are files and URLs.
    QGuiApplication app(argc, argv);
    const BundleInfo bundle = BundleInfo::current();
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QGuiApplication::setApplicationName(QStringLiteral("Quillmere"));
    QGuiApplication::setApplicationVersion(QStringLiteral(QM_APP_VERSION));
    QGuiApplication::setDesktopFileName(bundle.bundleIdentifier);

    const QList<OpenRequest> requests = OpenRequest::fromArguments(argc, argv, QDir::currentPath());
    SingleInstance instance(SingleInstance::defaultServerPath(bundle.bundleIdentifier));
    switch (instance.claimOrForward(requests)) {
    case SingleInstance::Role::Forwarded:
        return 0;
    case SingleInstance::Role::Failed:
        return 1;
    case SingleInstance::Role::Primary:
        break;
    }

    // Connected before anything of the window: the application's own closing work turns the event loop
    // while it waits, and a launch taken in then would bring back a window with nothing left in it.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::refuseHandOvers);

    ChannelRegistry& messenger = ChannelRegistry::instance();
    JsonPendingShareStore pendingShares;
    NoSecurityScopedAccess fileAccess;
    ShareIntentHostPlugin share(bundle, pendingShares, fileAccess);
    AppLinksPlugin links;
    AppDelegate delegate(share, links);
    // Before the window exists: these wait in the share plug-in's queues and are replayed at registration.
    delegate.openUrls(requests);

    MainWindow window(messenger, links, share);
    if (!window.awake())
        return 1;

    QObject::connect(&instance, &SingleInstance::requestsReceived, &delegate,
                     [&](const QList<OpenRequest>& forwarded) {
                         delegate.openUrls(forwarded);
                         window.bringToFront();
                         // A launch is a return to the foreground even where the platform says nothing.
                         delegate.applicationDidBecomeActive();
                     });
    return QGuiApplication::exec();
}

} // namespace qm::host
