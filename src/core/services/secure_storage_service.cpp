/*
 * Builds the exceptions of the secure store, so that a failed read, write or delete is worded in
 * one place and can carry its cause.
 */
#include "core/services/secure_storage_service.h"

namespace qm {

namespace {

// The three-argument arg() fills the places in one pass, so a key or error that itself holds "%1"
// is not expanded. "read", "device_id" and "locked" give: Failed to read key "device_id": locked
QString failureMessage(const char* operation, const QString& key, const QString& error) {
    return QStringLiteral("Failed to %1 key \"%2\": %3").arg(QLatin1String(operation), key, error);
}

} // namespace

SecureStorageException SecureStorageException::readFailed(const QString& key, const QString& error,
                                                          std::exception_ptr cause) {
    return SecureStorageException(failureMessage("read", key, error), std::move(cause));
}

SecureStorageException SecureStorageException::writeFailed(const QString& key, const QString& error,
                                                           std::exception_ptr cause) {
    return SecureStorageException(failureMessage("write", key, error), std::move(cause));
}

SecureStorageException SecureStorageException::deleteFailed(const QString& key, const QString& error,
                                                            std::exception_ptr cause) {
    return SecureStorageException(failureMessage("delete", key, error), std::move(cause));
}

SecureStorageService::~SecureStorageService() = default;

} // namespace qm
