#pragma once

#include "core/services/secure_storage_service.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>

namespace qm {

class Clock;
class SecureStorageKeychainAccess;

struct SecureStorageKeychainOptions {
    std::shared_ptr<SecureStorageKeychainAccess> keychain; // the platform keychain when null
    // The store used where no keychain service answers (the 0600 file in the support folder when null);
    // made on first need.
    std::function<std::shared_ptr<SecureStorageService>()> fallback;
    Clock* clock = nullptr; // the system clock when null
    // How long the first call waits for the keychain to answer before the file takes over.
    std::chrono::milliseconds probeLimit{2000};
};

// The application's secure store: the platform keychain, or, where no keychain service answers (a headless
// session), the fallback file. The choice is made once, at the first call, within a short limit, and logged
// once. A keychain read that fails is tried once more, then throws SecureStorageException: a value that could
// not be read is never reported absent (its owner would write a new one over it). Write and delete failures
// throw too. Values found only in the fallback file (written while no keychain answered) stay readable, and
// deletes clear them there too.
//
// A keychain that was only slow to answer the first call is still waited for. Meanwhile values go to the
// file, and a key the file does not hold cannot be read (the keychain may hold it). Once the keychain
// answers, it becomes the store again: what was written or deleted meanwhile moves into it, and the file
// keeps none of it.
//
// At the first call that finds the keychain answering, every value the file still holds (left by an earlier
// run without a keychain, so newer than the keychain's) moves into the keychain and leaves the file; a value
// the keychain does not take stays in the file, and both are kept.
class SecureStorageKeychain final : public QObject, public SecureStorageService {
    Q_OBJECT

public:
    explicit SecureStorageKeychain(SecureStorageKeychainOptions options = {}, QObject* parent = nullptr);
    ~SecureStorageKeychain() override;

    // The service name of the application's keychain items.
    static QString serviceName();
    // The process-wide store that every part of the application shares.
    static std::shared_ptr<SecureStorageService> shared();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    enum class Backend { undecided, keychain, file };
    Backend backend() const { return m_backend; }

Q_SIGNALS:
    void backendChosen();

private:
    QCoro::Task<Backend> chooseBackend();
    QCoro::Task<Backend> probe();
    QCoro::Task<void> waitForLateKeychain();
    QCoro::Task<void> moveIntoKeychain();
    QCoro::Task<void> moveFileIntoKeychain();
    SecureStorageService& fallback();

    SecureStorageKeychainOptions m_options;
    std::shared_ptr<SecureStorageKeychainAccess> m_keychain;
    std::shared_ptr<SecureStorageService> m_fallback;
    Backend m_backend = Backend::undecided;
    bool m_probing = false;
    // The keychain did not answer in time but may still: the file only stands in for it.
    bool m_keychainLate = false;
    // Keys written to, and deleted from, the file while the keychain was late.
    QSet<QString> m_writtenMeanwhile;
    QSet<QString> m_removedMeanwhile;
};

} // namespace qm
