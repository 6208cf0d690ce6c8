#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoSink;

namespace qm {

// One camera of the computer, as the editor chooses among them.
struct CameraInput {
    QByteArray id;
    QString description;
    bool back = false;       // faces away from the user
    bool isDefault = false;  // the system's default camera
};

// The cameras of the computer (Qt Multimedia's video inputs).
QList<CameraInput> systemCameraInputs();

// The camera a photo is taken with: a rear one first, else the system's default, else the first listed.
std::optional<CameraInput> preferredCamera(const QList<CameraInput>& inputs);

// Takes one photo with the preferred camera: a live preview for the page's video output and a capture into
// a JPEG file of the temporary folder. QML makes one for the camera dialog; it runs while `active`.
class PhotoCamera : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE(<QVideoSink>)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    // The preview's sink (VideoOutput.videoSink).
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY changed)
    Q_PROPERTY(bool readyForCapture READ readyForCapture NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    explicit PhotoCamera(QObject* parent = nullptr);
    ~PhotoCamera() override;

    bool active() const { return m_active; }
    void setActive(bool active);
    QVideoSink* videoSink() const;
    void setVideoSink(QVideoSink* sink);
    bool readyForCapture() const;
    bool busy() const { return m_busy; }

    // Takes the photo; photoSaved or failed follows.
    Q_INVOKABLE void capture();

    // Where photos are written: a folder of the temporary location that only this application uses.
    static QString photoFolder();

Q_SIGNALS:
    void changed();
    void photoSaved(const QString& path);
    void failed(const QString& reason);

private:
    void fail(const QString& reason);

    QMediaCaptureSession* m_session;
    QImageCapture* m_capture;
    QCamera* m_camera = nullptr;
    QPointer<QVideoSink> m_sink;
    bool m_active = false;
    bool m_busy = false;
    bool m_failed = false;
};

} // namespace qm
