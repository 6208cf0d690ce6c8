/*
 * Lists the user's devices and stores one device through the API client, handing records back as
 * ordered JSON maps. Both methods share one failure path: the exception is captured in the
 * handler, passed to logUnlessApiError after it, and then rethrown.
 */
#include "data/remote/mobile_device_remote_source.h"

#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_devices_page.h"
#include "core/network/mobile_api_client.h"
#include "core/utils/app_logger.h"

namespace qm {

namespace {

// API errors are already in the traffic log; anything else is logged here before it goes on.
void logUnlessApiError(const std::exception_ptr& error, const QString& prefix) {
    try {
        // An exception_ptr can only be examined by rethrowing it, so this throw just sorts the
        // error by type. Both handlers end it here; passing the failure on is left to the caller,
        // and `error` must not be null.
        std::rethrow_exception(error);
    } catch (const QuillmereApiException&) {
    } catch (...) {
        AppLogger::error(prefix + errorText(error), QStringLiteral("DeviceRemote"), {.error = error});
    }
}

} // namespace

MobileDeviceRemoteSource::~MobileDeviceRemoteSource() = default;

MobileDeviceRemoteSourceImpl::MobileDeviceRemoteSourceImpl(std::shared_ptr<MobileApiClient> client)
    : m_client(std::move(client)) {}

QCoro::Task<QList<OrderedJsonObject>> MobileDeviceRemoteSourceImpl::fetchAll() {
    std::exception_ptr error;
    try {
        const MobileDevicesPage page = co_await m_client->getDevices();
        QList<OrderedJsonObject> devices;
        for (const MobileDeviceRecord& record : page.data())
            devices.append(record.toJson());
        co_return devices;
    } catch (...) {
        error = std::current_exception();
    }
    // Reached only after a failure, because success returns inside the try block; `error` is
    // therefore set for both calls.
    logUnlessApiError(error, QStringLiteral("Error fetching devices: "));
    std::rethrow_exception(error);
}

QCoro::Task<OrderedJsonObject> MobileDeviceRemoteSourceImpl::upsert(OrderedJsonObject device) {
    std::exception_ptr error;
    try {
        const MobileDeviceRecord stored = co_await m_client->upsertDevice(std::move(device));
        // Returns the record from the answer, not the map that was sent, which has been moved into
        // the request.
        co_return stored.toJson();
    } catch (...) {
        error = std::current_exception();
    }
    logUnlessApiError(error, QStringLiteral("Error upserting device: "));
    std::rethrow_exception(error);
}

} // namespace qm
