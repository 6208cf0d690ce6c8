/*
 * Maps one animation position t to the launch overlay's opacities and scale, and reports the end
 * of the run once. The visual values are computed from t on reading, so a single change signal
 * covers them. The end can come from the animation or from the deadline armed at the start, and
 * both lead to the same completion step.
 */
#include "presentation/view_models/account/splash_controller.h"

#include "core/config/app_flavor.h"

#include <QCoreApplication>
#include <QEasingCurve>

namespace qm {

namespace {
// The value of an animation from `from` to `to` over the interval [begin, end] of t.
double tween(double t, double begin, double end, double from, double to, QEasingCurve::Type easing) {
    if (t <= begin)
        return from;
    if (t >= end)
        return to;
    // Share of the interval already passed: for t = 0.08 in [0, 0.16] it is 0.5, which OutQuad
    // eases to 0.75.
    const double local = (t - begin) / (end - begin);
    return from + (to - from) * QEasingCurve(easing).valueForProgress(local);
}
} // namespace

SplashController::SplashController(QObject* parent) : SplashController(Clock::system(), parent) {}

SplashController::SplashController(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

SplashController::~SplashController() = default;

void SplashController::setT(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // qFuzzyCompare is unreliable when a value is zero, so both sides are shifted by one.
    if (qFuzzyCompare(t + 1.0, m_t + 1.0))
        return;
    m_t = t;
    Q_EMIT frameChanged();
}

double SplashController::logoOpacity() const {
    return tween(m_t, 0.0, 0.16, 0.0, 1.0, QEasingCurve::OutQuad);
}

double SplashController::logoScale() const {
    // Grows past full size, then settles. Both branches give 1.1 at t = 0.48, so the scale does
    // not jump there.
    if (m_t < 0.48)
        return tween(m_t, 0.0, 0.48, 0.6, 1.1, QEasingCurve::OutCubic);
    return tween(m_t, 0.48, 0.64, 1.1, 1.0, QEasingCurve::InOutQuad);
}

double SplashController::textOpacity() const {
    return tween(m_t, 0.48, 0.64, 0.0, 1.0, QEasingCurve::OutQuad);
}

double SplashController::overlayOpacity() const {
    // Opaque until t = 0.80, which is 1120 ms into a 1400 ms run; at t = 0.9 the opacity is 0.75.
    return tween(m_t, 0.80, 1.0, 1.0, 0.0, QEasingCurve::InQuad);
}

QString SplashController::appName() const {
    return AppFlavor::appName();
}

QString SplashController::versionLabelOf(const QString& version, const QString& build) {
    const QStringList parts = version.split(QLatin1Char('.'));
    const QString major = (!parts.isEmpty() && !parts.at(0).isEmpty()) ? parts.at(0) : QStringLiteral("0");
    const QString minor = parts.size() >= 2 && !parts.at(1).isEmpty() ? parts.at(1) : QStringLiteral("0");
    return major + QLatin1Char('.') + minor + QLatin1Char('.') + build;
}

void SplashController::setVersion(const QString& version, const QString& build) {
    if (version.isEmpty())
        return;
    m_versionLabel = versionLabelOf(version, build.isEmpty() ? QStringLiteral("0") : build);
    Q_EMIT versionLabelChanged();
}

void SplashController::start() {
    if (m_started)
        return;
    m_started = true;
    const QString version = QCoreApplication::applicationVersion();
    const QStringList parts = version.split(QLatin1Char('.'));
    // The application's version carries the build number as its third part.
    setVersion(version, parts.size() >= 3 ? parts.at(2) : QString());
    // Bounds the overlay's time even if the animation never reports its end.
    m_deadline = m_clock.schedule(kDeadline, [this] { complete(); });
}

void SplashController::runFinished() {
    complete();
}

void SplashController::complete() {
    if (m_completed)
        return;
    // Set before the signal, so handlers read the completed state and a nested call does nothing.
    m_completed = true;
    m_deadline.cancel();
    Q_EMIT completed();
}

} // namespace qm
