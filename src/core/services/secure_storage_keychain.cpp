#include "core/services/secure_storage_keychain.h"

#include "core/bootstrap/with_timeout.h"
#include "core/errors/error_text.h"
#include "core/services/secure_storage_fallback_file.h"
#include "core/services/secure_storage_keychain_access.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/next_emission.h"

#include <QPointer>

namespace qm {

namespace {

const QString kTag = QStringLiteral("SecureStorage");
// Never written: reading it only asks whether the keychain answers at all.
const QString kProbeKey = QStringLiteral("keychain_probe");

QString replyError(const KeychainReply& reply) {
    return reply.error.isEmpty() ? QStringLiteral("keychain unavailable") : reply.error;
}

// Moves one value out of a stand-in store into the keychain and removes it there once the keychain holds
// it; a value the keychain refused stays where it was and is still read from there. Answers whether the
// value moved; stops early, answering false, once the owner is gone.
QCoro::Task<bool> moveValueIntoKeychain(QPointer<SecureStorageKeychain> owner,
                                        std::shared_ptr<SecureStorageKeychainAccess> keychain,
                                        std::shared_ptr<SecureStorageService> source, QString key) {
    try {
        const std::optional<QString> value = co_await source->read(key);
        if (!owner || !value)
            co_return false;
        const KeychainReply written = co_await keychain->write(key, *value);
        if (!owner)
            co_return false;
        if (written.status != KeychainReply::Status::ok) {
            AppLogger::error(QStringLiteral("Could not move \"%1\" into the keychain").arg(key), kTag,
                             {.errorText = replyError(written)});
            co_return false;
        }
        co_await source->remove(key);
        co_return true;
    } catch (const std::exception&) {
        AppLogger::error(QStringLiteral("Could not move \"%1\" into the keychain").arg(key), kTag,
                         {.error = std::current_exception()});
        co_return false;
    }
}

} // namespace

SecureStorageKeychain::SecureStorageKeychain(SecureStorageKeychainOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_keychain(m_options.keychain ? m_options.keychain
                                    : SecureStorageKeychainAccess::platform(serviceName())) {}

SecureStorageKeychain::~SecureStorageKeychain() = default;

QString SecureStorageKeychain::serviceName() {
    return QStringLiteral("Quillmere");
}

std::shared_ptr<SecureStorageService> SecureStorageKeychain::shared() {
    static const std::shared_ptr<SecureStorageService> store = std::make_shared<SecureStorageKeychain>();
    return store;
}

SecureStorageService& SecureStorageKeychain::fallback() {
    if (!m_fallback) {
        m_fallback =
            m_options.fallback
                ? m_options.fallback()
                : std::make_shared<SecureStorageFallbackFile>(SecureStorageFallbackFile::defaultPath());
    }
    return *m_fallback;
}

QCoro::Task<SecureStorageKeychain::Backend> SecureStorageKeychain::probe() {
    if (!m_keychain->mayHaveService())
        co_return Backend::file;
    try {
        Clock& clock = m_options.clock ? *m_options.clock : Clock::system();
        const KeychainReply reply =
            co_await withTimeout(clock, m_options.probeLimit, m_keychain->read(kProbeKey),
                                 QStringLiteral("no answer from the keychain"));
        if (reply.status == KeychainReply::Status::ok || reply.status == KeychainReply::Status::notFound)
            co_return Backend::keychain;
    } catch (const StepTimeout&) {
        m_keychainLate = true;
        waitForLateKeychain();
    }
    co_return Backend::file;
}

QCoro::Task<void> SecureStorageKeychain::waitForLateKeychain() {
    const QPointer<SecureStorageKeychain> self(this);
    const std::shared_ptr<SecureStorageKeychainAccess> keychain = m_keychain;
    const KeychainReply reply = co_await keychain->read(kProbeKey);
    if (!self || !m_keychainLate)
        co_return;
    if (reply.status != KeychainReply::Status::ok && reply.status != KeychainReply::Status::notFound) {
        // No keychain after all: the file is the store, and what it lacks is absent.
        m_keychainLate = false;
        m_writtenMeanwhile.clear();
        m_removedMeanwhile.clear();
        co_return;
    }
    co_await moveIntoKeychain();
}

QCoro::Task<void> SecureStorageKeychain::moveIntoKeychain() {
    const QPointer<SecureStorageKeychain> self(this);
    const std::shared_ptr<SecureStorageKeychainAccess> keychain = m_keychain;
    m_backend = Backend::keychain;
    m_keychainLate = false;
    int moved = 0;
    // One key at a time, each taken off its list before the wait: a write or delete made through the
    // keychain meanwhile takes it off too, and its newer value is never overwritten.
    while (self && !m_writtenMeanwhile.isEmpty()) {
        const QString key = *m_writtenMeanwhile.cbegin();
        m_writtenMeanwhile.remove(key);
        fallback();
        if (co_await moveValueIntoKeychain(self, keychain, m_fallback, key))
            ++moved;
    }
    while (self && !m_removedMeanwhile.isEmpty()) {
        const QString key = *m_removedMeanwhile.cbegin();
        m_removedMeanwhile.remove(key);
        const KeychainReply removed = co_await keychain->remove(key);
        if (self && removed.status != KeychainReply::Status::ok &&
            removed.status != KeychainReply::Status::notFound)
            AppLogger::error(QStringLiteral("Could not delete \"%1\" from the keychain").arg(key), kTag,
                             {.errorText = replyError(removed)});
    }
    if (self)
        AppLogger::log(
            QStringLiteral("The keychain answers now; %1 value(s) moved out of the private file").arg(moved),
            kTag);
    if (self)
        co_await moveFileIntoKeychain();
}

QCoro::Task<void> SecureStorageKeychain::moveFileIntoKeychain() {
    const QPointer<SecureStorageKeychain> self(this);
    const std::shared_ptr<SecureStorageKeychainAccess> keychain = m_keychain;
    // Only the private file can say what it holds; another stand-in store has nothing left over.
    fallback();
    const std::shared_ptr<SecureStorageService> store = m_fallback;
    auto* file = dynamic_cast<SecureStorageFallbackFile*>(store.get());
    if (!file)
        co_return;
    QStringList keys;
    try {
        keys = co_await file->keys();
    } catch (const std::exception&) {
        AppLogger::error(QStringLiteral("Secure storage file unavailable"), kTag, {.error = std::current_exception()});
        co_return;
    }
    int moved = 0;
    for (const QString& key : std::as_const(keys)) {
        if (!self)
            co_return;
        if (co_await moveValueIntoKeychain(self, keychain, store, key))
            ++moved;
    }
    if (self && moved > 0)
        AppLogger::log(QStringLiteral("%1 value(s) left in the private file by an earlier run moved into the "
                                      "keychain")
                           .arg(moved),
                       kTag);
}

QCoro::Task<SecureStorageKeychain::Backend> SecureStorageKeychain::chooseBackend() {
    // Named copies: the coroutine library moves from a member named in co_return.
    if (m_backend != Backend::undecided) {
        const Backend chosen = m_backend;
        co_return chosen;
    }
    if (m_probing) {
        co_await nextEmission(this, &SecureStorageKeychain::backendChosen);
        const Backend chosen = m_backend;
        co_return chosen;
    }
    m_probing = true;
    const Backend chosen = co_await probe();
    // What an earlier run without a keychain left in the file moves over before anything is read, so that
    // an older keychain value never shadows it and no secret stays in the file.
    if (chosen == Backend::keychain)
        co_await moveFileIntoKeychain();
    m_probing = false;
    m_backend = chosen;
    if (chosen == Backend::file)
        AppLogger::log(
            QStringLiteral("No keychain service answers; keeping secrets in a private file instead"), kTag);
    Q_EMIT backendChosen();
    co_return chosen;
}

QCoro::Task<std::optional<QString>> SecureStorageKeychain::read(QString key) {
    if (co_await chooseBackend() == Backend::file) {
        std::optional<QString> kept = co_await fallback().read(key);
        if (kept || !m_keychainLate || m_removedMeanwhile.contains(key))
            co_return kept;
        throw SecureStorageException::readFailed(key, QStringLiteral("the keychain has not answered yet"));
    }

    KeychainReply reply = co_await m_keychain->read(key);
    if (reply.status == KeychainReply::Status::failed || reply.status == KeychainReply::Status::noService)
        reply = co_await m_keychain->read(key);
    switch (reply.status) {
    case KeychainReply::Status::ok:
        co_return reply.value;
    case KeychainReply::Status::notFound:
        break;
    case KeychainReply::Status::noService:
    case KeychainReply::Status::failed:
        throw SecureStorageException::readFailed(key, replyError(reply));
    }
    // A value kept while no keychain answered (an earlier headless session) stays readable.
    try {
        co_return co_await fallback().read(key);
    } catch (const std::exception&) {
        AppLogger::error(QStringLiteral("Secure storage file unavailable"), kTag,
                         {.error = std::current_exception()});
    }
    co_return std::nullopt;
}

QCoro::Task<void> SecureStorageKeychain::write(QString key, QString value) {
    if (co_await chooseBackend() == Backend::file) {
        co_await fallback().write(key, value);
        if (m_keychainLate) {
            m_writtenMeanwhile.insert(key);
            m_removedMeanwhile.remove(key);
        }
        co_return;
    }
    m_writtenMeanwhile.remove(key);
    m_removedMeanwhile.remove(key);
    const KeychainReply reply = co_await m_keychain->write(key, value);
    if (reply.status != KeychainReply::Status::ok)
        throw SecureStorageException::writeFailed(key, replyError(reply));
}

QCoro::Task<void> SecureStorageKeychain::remove(QString key) {
    const Backend backend = co_await chooseBackend();
    if (backend == Backend::file && m_keychainLate) {
        m_removedMeanwhile.insert(key);
        m_writtenMeanwhile.remove(key);
    } else if (backend == Backend::keychain) {
        m_writtenMeanwhile.remove(key);
        m_removedMeanwhile.remove(key);
    }
    if (backend == Backend::keychain) {
        const KeychainReply reply = co_await m_keychain->remove(key);
        if (reply.status != KeychainReply::Status::ok && reply.status != KeychainReply::Status::notFound)
            throw SecureStorageException::deleteFailed(key, replyError(reply));
    }
    // Also in keychain mode, so that a value kept in the file earlier cannot come back.
    co_await fallback().remove(key);
}

} // namespace qm
