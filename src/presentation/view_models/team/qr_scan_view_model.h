#pragma once

#include "presentation/base/view_model.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

class QVideoFrame;
class QVideoSink;

namespace qm {

class CurrentUser;
class ScreenServices;

// Whether the computer has a camera to scan codes with.
bool qrCameraAvailable();

// The scan sheet: reads the codes the camera sees and closes with the first invite token of this
// application. Any other code shows the failure line once and scanning goes on. A guest scans nothing.
class QrScanViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE(<QVideoSink>)
    QML_UNCREATABLE("Made for the scan sheet")
    Q_PROPERTY(bool guest READ isGuest NOTIFY changed)
    // The failure line under the preview; empty until a code was refused.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The camera could not start: the area shows the failure text instead of the preview.
    Q_PROPERTY(bool cameraFailed READ cameraFailed NOTIFY changed)
    Q_PROPERTY(bool done READ isDone NOTIFY changed)
    // The sink of the camera preview; its frames are decoded a few times a second.
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
public:
    static constexpr int kDecodeIntervalMs = 250;

    QrScanViewModel(const ScreenServices& screens, CurrentUser& user, QObject* parent = nullptr);
    ~QrScanViewModel() override;

    bool isGuest() const;
    const QString& errorText() const { return m_errorText; }
    bool cameraFailed() const { return m_cameraFailed; }
    bool isDone() const { return m_done; }
    QVideoSink* videoSink() const;
    void setVideoSink(QVideoSink* sink);

    // One capture: the texts of the codes it holds, in order.
    Q_INVOKABLE void detect(const QStringList& texts);
    Q_INVOKABLE void reportCameraFailure();

Q_SIGNALS:
    void changed();
    void videoSinkChanged();
    // The sheet closes with the token.
    void scanned(const QString& token);

private:
    void onFrame(const QVideoFrame& frame);

    CurrentUser& m_user;
    QPointer<QObject> m_sink; // the QVideoSink
    QElapsedTimer m_sinceDecode;
    QString m_errorText;
    bool m_cameraFailed = false;
    bool m_done = false;
};

} // namespace qm
