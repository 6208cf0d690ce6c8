/*
 * Fetches the device id and sets it as a header; a failed look-up becomes a rejection carrying the
 * request and the cause.
 */
#include "core/network/installation_device_interceptor.h"

#include "core/errors/programming_error.h"
#include "core/network/device_id_source.h"

namespace qm {

InstallationDeviceInterceptor::InstallationDeviceInterceptor(std::shared_ptr<DeviceIdSource> source)
    : m_source(std::move(source)) {}

QCoro::Task<HttpRequest> InstallationDeviceInterceptor::onRequest(HttpRequest request) {
    HttpRequest next = std::move(request);
    QString deviceId;
    std::exception_ptr error;
    try {
        deviceId = co_await m_source->deviceIdForHeaders(true);
        // Thrown inside the try block, so an empty id takes the same path as a failing source.
        if (deviceId.isEmpty())
            throw ProgrammingError("The device id source gave an empty device id");
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        throw HttpFailure::rejection(std::move(next), error);
    // Replaces a header of this name set earlier.
    next.setHeader(QByteArray(headerName), deviceId.toUtf8());
    co_return next;
}

} // namespace qm
