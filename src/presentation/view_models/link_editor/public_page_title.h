#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QHostAddress;

namespace qm {

// Limits of the editor's page-title download. `hostAllowed` decides for the address and for every redirect
// target; by default only hosts whose every address is public (isPublicHost).
struct PublicTitleFetchOptions {
    std::chrono::milliseconds overallTimeout{15000};
    int maxRedirects = 5;
    qsizetype maxBytes = 4 * 81920;
    std::function<QCoro::Task<bool>(QString host)> hostAllowed;
};

// False for loopback, link-local, private, shared (100.64/10), unique-local, multicast, broadcast and
// unspecified addresses, IPv4-mapped forms included.
bool isPublicAddress(const QHostAddress& address);
// The host resolves, and every address it resolves to is public.
QCoro::Task<bool> isPublicHost(QString host);

// The title of a web page typed or shared into the editor, or none. The address and every redirect are
// checked before any request goes to them, so a typed address can never make the application reach into
// the local machine or network. Never throws an expected failure.
QCoro::Task<std::optional<QString>> fetchPublicPageTitle(std::optional<QString> address,
                                                         PublicTitleFetchOptions options = {});

} // namespace qm
