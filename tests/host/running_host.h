/*
 * Puts a working host side inside a test process. The constructor registers the plug-ins on the
 * process-wide channel registry before it claims the server path. From then on, requests forwarded
 * by a later launch go from the instance's signal to the delegate's openUrls().
 */
#pragma once

#include "core/channels/channel_registry.h"
#include "host/app_delegate.h"
#include "host/app_links_plugin.h"
#include "host/bundle_info.h"
#include "host/pending_share_store.h"
#include "host/security_scoped_access.h"
#include "host/share_intent_host_plugin.h"
#include "host/single_instance.h"
#include "support/temp_environment.h"

namespace qmtest {

// The running program's host side: the single-instance server, the delegate and the plug-ins on the
// process's channels, wired as the host program wires them.
class RunningHost {
public:
    explicit RunningHost(const QString& serverPath)
        : m_bundle(qm::host::BundleInfo::current()),
          m_pendingShares(qmtest::tempRoot() + QStringLiteral("/pending-shares")),
          m_share(m_bundle, m_pendingShares, m_fileAccess), m_delegate(m_share, m_links),
          m_instance(serverPath) {
        m_links.registerWith(qm::ChannelRegistry::instance());
        m_share.registerWith(qm::ChannelRegistry::instance());
        // The claim passes an empty request list, so if another instance already holds the path,
        // nothing is opened there and isPrimary() is false.
        m_primary = m_instance.claimOrForward({}) == qm::host::SingleInstance::Role::Primary;
        QObject::connect(&m_instance, &qm::host::SingleInstance::requestsReceived, &m_delegate,
                         [this](const QList<qm::host::OpenRequest>& forwarded) { m_delegate.openUrls(forwarded); });
    }
    bool isPrimary() const { return m_primary; }

private:
    // Members are built in this order and destroyed in reverse: m_share is constructed from the
    // three above it and m_delegate from both plug-ins, so moving one changes what exists when.
    qm::host::BundleInfo m_bundle;
    qm::host::JsonPendingShareStore m_pendingShares;
    qm::host::NoSecurityScopedAccess m_fileAccess;
    qm::host::ShareIntentHostPlugin m_share;
    qm::host::AppLinksPlugin m_links;
    qm::host::AppDelegate m_delegate;
    qm::host::SingleInstance m_instance;
    bool m_primary = false;
};

} // namespace qmtest
