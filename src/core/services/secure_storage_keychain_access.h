#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

namespace qm {

// What one keychain call answered.
struct KeychainReply {
    enum class Status {
        ok,        // done; `value` holds what was read
        notFound,  // no entry under the key
        noService, // no keychain service answers on this system
        failed,    // the keychain refused or broke; `error` says why
    };
    Status status = Status::ok;
    QString value;
    QString error;
};

// The platform keychain, one call per operation. A seam, so the secure store's fall-back and retry rules
// are tested without a keychain service.
class SecureStorageKeychainAccess {
public:
    virtual ~SecureStorageKeychainAccess();

    virtual QCoro::Task<KeychainReply> read(QString key) = 0;
    virtual QCoro::Task<KeychainReply> write(QString key, QString value) = 0;
    virtual QCoro::Task<KeychainReply> remove(QString key) = 0;

    // A quick local check that can rule a keychain service out without waiting on it (on Linux: no session
    // bus, or no Secret Service or KWallet on it). True when a service may answer.
    virtual bool mayHaveService() const { return true; }

    // QtKeychain under `serviceName`: Secret Service or KWallet on Linux, the login keychain on macOS
    // (readable while the device is unlocked, kept on this device).
    static std::shared_ptr<SecureStorageKeychainAccess> platform(QString serviceName);
};

} // namespace qm
