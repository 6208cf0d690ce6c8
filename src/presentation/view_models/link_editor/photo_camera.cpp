/*
 * Turns a camera on and off, shows its picture in a video sink and saves single JPEG photos. The
 * camera object is created on the first activation that finds one and is kept for later ones; the
 * session joins it with the sink and the image capture. A capture sets m_busy, which the saved
 * file or a failure clears again. Camera, capture and folder errors all meet in fail(), which
 * reports at most one failure in the object's lifetime.
 */
#include "presentation/view_models/link_editor/photo_camera.h"

#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QStandardPaths>
#include <QUuid>
#include <QVideoSink>

#include <algorithm>

namespace qm {

namespace {

const QString kTag = QStringLiteral("LinkEditor");

} // namespace

QList<CameraInput> systemCameraInputs() {
    QList<CameraInput> inputs;
    // Without a default camera this id is empty, and the check below then keeps every device from
    // being marked as default.
    const QByteArray defaultId = QMediaDevices::defaultVideoInput().id();
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        inputs.append({device.id(), device.description(), device.position() == QCameraDevice::BackFace,
                       !defaultId.isEmpty() && device.id() == defaultId});
    return inputs;
}

std::optional<CameraInput> preferredCamera(const QList<CameraInput>& inputs) {
    if (inputs.isEmpty())
        return std::nullopt;
    // With a default front camera listed before two rear ones, the first rear one is taken.
    const auto back = std::find_if(inputs.begin(), inputs.end(), [](const CameraInput& c) { return c.back; });
    if (back != inputs.end())
        return *back;
    const auto system = std::find_if(inputs.begin(), inputs.end(), [](const CameraInput& c) { return c.isDefault; });
    return system != inputs.end() ? *system : inputs.first();
}

PhotoCamera::PhotoCamera(QObject* parent)
    : QObject(parent), m_session(new QMediaCaptureSession(this)), m_capture(new QImageCapture(this)) {
    m_capture->setFileFormat(QImageCapture::JPEG);
    m_capture->setQuality(QImageCapture::HighQuality);
    m_session->setImageCapture(m_capture);
    connect(m_capture, &QImageCapture::readyForCaptureChanged, this, &PhotoCamera::changed);
    connect(m_capture, &QImageCapture::imageSaved, this, [this](int, const QString& path) {
        m_busy = false;
        Q_EMIT changed();
        Q_EMIT photoSaved(path);
    });
    connect(m_capture, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString& reason) { fail(reason); });
}

PhotoCamera::~PhotoCamera() = default;

QString PhotoCamera::photoFolder() {
    // The application's own temporary folder, readable by this user only.
    const QString folder = AppPaths::temporaryDir() + QStringLiteral("/photos");
    AppPaths::ensurePrivateDir(folder);
    return folder;
}

void PhotoCamera::setActive(bool active) {
    if (active == m_active)
        return;
    // Holds what was asked for, not the camera's state: it stays true when no camera is found, so
    // a new search needs false and then true.
    m_active = active;
    if (active && !m_camera) {
        const std::optional<CameraInput> chosen = preferredCamera(systemCameraInputs());
        if (!chosen) {
            Q_EMIT changed();
            // Reported after this change: the dialog that turned the camera on closes on the report.
            QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("no camera")); }, Qt::QueuedConnection);
            return;
        }
        // CameraInput carries only the id, so the device is looked up again. If it has left the
        // list in the meantime, QCamera picks its own default.
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        const auto device = std::find_if(devices.begin(), devices.end(),
                                         [&](const QCameraDevice& d) { return d.id() == chosen->id; });
        m_camera = device != devices.end() ? new QCamera(*device, this) : new QCamera(this);
        // Queued, so an error raised while the camera is being switched on reaches fail() only
        // after setActive() has returned.
        connect(m_camera, &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString& reason) { fail(reason); }, Qt::QueuedConnection);
        m_session->setCamera(m_camera);
    }
    if (m_camera)
        m_camera->setActive(active);
    Q_EMIT changed();
}

QVideoSink* PhotoCamera::videoSink() const {
    return m_sink.data();
}

void PhotoCamera::setVideoSink(QVideoSink* sink) {
    if (sink == m_sink)
        return;
    // A QPointer turns null when the sink is destroyed, so videoSink() cannot return a dangling
    // pointer.
    m_sink = sink;
    m_session->setVideoSink(sink);
    Q_EMIT changed();
}

bool PhotoCamera::readyForCapture() const {
    return m_camera && m_capture->isReadyForCapture() && !m_busy;
}

void PhotoCamera::capture() {
    if (!readyForCapture())
        return;
    const QString folder = photoFolder();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("the photo folder cannot be made"));
        return;
    }
    // Set before captureToFile(), so that an error signalled during that call clears it and is not
    // overwritten afterwards.
    m_busy = true;
    Q_EMIT changed();
    const QString path = folder + QStringLiteral("/photo-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         QStringLiteral(".jpg");
    // If errorOccurred already ran fail() during the call, m_busy is false and the same failure is
    // not handled twice.
    if (m_capture->captureToFile(path) < 0 && m_busy)
        fail(m_capture->errorString());
}

void PhotoCamera::fail(const QString& reason) {
    // Done for later failures too, although they are no longer reported; otherwise busy would stay
    // set after them.
    m_busy = false;
    Q_EMIT changed();
    // One failure is reported; the dialog closes on it.
    if (m_failed)
        return;
    m_failed = true;
    AppLogger::log(QStringLiteral("Camera failed: ") + reason, kTag);
    Q_EMIT failed(reason);
}

} // namespace qm
