/*
 * Turns camera frames into at most one invite token. Frames arrive from the attached sink, are
 * thinned out by time, decoded to texts and handed to detect(), which QML can also call directly.
 * The first valid token sets m_done, and from then on both entry points return early.
 */
#include "presentation/view_models/team/qr_scan_view_model.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/current_user.h"
#include "presentation/view_models/team/qr_code.h"
#include "presentation/helpers/language_follow.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace qm {

bool qrCameraAvailable() {
    return !QMediaDevices::videoInputs().isEmpty();
}

QrScanViewModel::QrScanViewModel(const ScreenServices& screens, CurrentUser& user, QObject* parent)
    : ViewModel(screens, parent), m_user(user) {
    connect(&m_user, &CurrentUser::changed, this, &QrScanViewModel::changed);
    followLanguage(this, [this] {
        // Only a line already showing is worded again; an empty one must stay empty, as it means
        // no code was refused.
        if (!m_errorText.isEmpty())
            m_errorText = L10n::instance().current().workspaceJoinTeamScanFailed();
        Q_EMIT changed();
    });
}

QrScanViewModel::~QrScanViewModel() = default;

bool QrScanViewModel::isGuest() const {
    return m_user.isGuest();
}

QVideoSink* QrScanViewModel::videoSink() const {
    return static_cast<QVideoSink*>(m_sink.data());
}

void QrScanViewModel::setVideoSink(QVideoSink* sink) {
    if (sink == videoSink())
        return;
    // Without this the replaced sink would go on delivering frames here.
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_sink = sink;
    if (m_sink)
        connect(sink, &QVideoSink::videoFrameChanged, this, &QrScanViewModel::onFrame);
    Q_EMIT videoSinkChanged();
}

void QrScanViewModel::onFrame(const QVideoFrame& frame) {
    if (m_done || isGuest() || !frame.isValid())
        return;
    // Decoding every frame would load the interface thread for nothing: a few a second find a code as fast.
    if (m_sinceDecode.isValid() && m_sinceDecode.elapsed() < kDecodeIntervalMs)
        return;
    // Restarted before decoding, so the interval includes the decoding time: if that takes 100 ms,
    // the next frame is accepted 150 ms after it ends.
    m_sinceDecode.start();
    const QStringList texts = decodeQrTexts(frame.toImage());
    if (!texts.isEmpty())
        detect(texts);
}

void QrScanViewModel::detect(const QStringList& texts) {
    if (m_done || isGuest())
        return;
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        if (const std::optional<QString> token = scannedInviteToken(text)) {
            // Set before the signals, so a slot that calls detect() again cannot emit a second
            // token.
            m_done = true;
            Q_EMIT changed();
            Q_EMIT scanned(*token);
            return;
        }
        // The loop goes on after a refused text, so an invite later in the same list is still
        // found.
        if (m_errorText.isEmpty()) {
            m_errorText = L10n::instance().current().workspaceJoinTeamScanFailed();
            Q_EMIT changed();
        }
    }
}

void QrScanViewModel::reportCameraFailure() {
    if (m_cameraFailed)
        return;
    m_cameraFailed = true;
    Q_EMIT changed();
}

} // namespace qm
