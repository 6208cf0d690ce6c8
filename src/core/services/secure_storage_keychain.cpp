#include "core/services/secure_storage_keychain.h"

#include "core/bootstrap/with_timeout.h"
#include "core/errors/error_text.h"
#include "core/services/secure_storage_fallback_file.h"
#include "core/services/secure_storage_keychain_access.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

#include <QCoroSignal>

namespace qm {

namespace {

const QString kTag = QStringLiteral("SecureStorage");
// Never written: reading it only asks whether the keychain answers at all.
const QString kProbeKey = QStringLiteral("keychain_probe");

QString replyError(const KeychainReply& reply) {
    return reply.error.isEmpty() ? QStringLiteral("keychain unavailable") : reply.error;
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
    }
    co_return Backend::file;
}

QCoro::Task<SecureStorageKeychain::Backend> SecureStorageKeychain::chooseBackend() {
    if (m_backend != Backend::undecided)
        co_return m_backend;
    if (m_probing) {
        co_await qCoro(this, &SecureStorageKeychain::backendChosen);
        co_return m_backend;
    }
    m_probing = true;
    const Backend chosen = co_await probe();
    m_probing = false;
    m_backend = chosen;
    if (chosen == Backend::file)
        AppLogger::log(
            QStringLiteral("No keychain service answers; keeping secrets in a private file instead"), kTag);
    Q_EMIT backendChosen();
    co_return chosen;
}

QCoro::Task<std::optional<QString>> SecureStorageKeychain::read(QString key) {
    if (co_await chooseBackend() == Backend::file)
        co_return co_await fallback().read(key);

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
        AppLogger::error(
            QStringLiteral("Keychain read of \"%1\" failed twice; reading it as absent").arg(key), kTag,
            {.errorText = replyError(reply)});
        co_return std::nullopt;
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
        co_return;
    }
    const KeychainReply reply = co_await m_keychain->write(key, value);
    if (reply.status != KeychainReply::Status::ok)
        throw SecureStorageException::writeFailed(key, replyError(reply));
}

QCoro::Task<void> SecureStorageKeychain::remove(QString key) {
    if (co_await chooseBackend() == Backend::keychain) {
        const KeychainReply reply = co_await m_keychain->remove(key);
        if (reply.status != KeychainReply::Status::ok && reply.status != KeychainReply::Status::notFound)
            throw SecureStorageException::deleteFailed(key, replyError(reply));
    }
    // Also in keychain mode, so that a value kept in the file earlier cannot come back.
    co_await fallback().remove(key);
}

} // namespace qm
