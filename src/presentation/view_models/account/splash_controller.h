#pragma once

#include "core/utils/clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qm {

// The launch overlay's timing and animation values: a run of 1400 ms from t = 0 to 1, ended by the run's
// end or at the latest 2400 ms after the start, whichever comes first; `completed` is emitted exactly once,
// and never after the overlay went away. QML drives t with its animation; the deadline is the clock's.
class SplashController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double t READ t WRITE setT NOTIFY frameChanged)
    Q_PROPERTY(int durationMs READ durationMs CONSTANT)
    Q_PROPERTY(double logoOpacity READ logoOpacity NOTIFY frameChanged)
    Q_PROPERTY(double logoScale READ logoScale NOTIFY frameChanged)
    Q_PROPERTY(double textOpacity READ textOpacity NOTIFY frameChanged)
    Q_PROPERTY(double overlayOpacity READ overlayOpacity NOTIFY frameChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY versionLabelChanged)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(bool isCompleted READ isCompleted NOTIFY completed)
public:
    static constexpr std::chrono::milliseconds kRun{1400};
    static constexpr std::chrono::milliseconds kDeadline{2400};

    explicit SplashController(QObject* parent = nullptr);
    SplashController(Clock& clock, QObject* parent = nullptr);
    ~SplashController() override;

    double t() const { return m_t; }
    void setT(double t);
    int durationMs() const { return int(kRun.count()); }
    double logoOpacity() const;
    double logoScale() const;
    double textOpacity() const;
    double overlayOpacity() const;
    QString versionLabel() const { return m_versionLabel; }
    QString appName() const;
    bool isCompleted() const { return m_completed; }

    // The label of a version text and build number: major, minor (each "0" when missing), then the build:
    // 1.4.2 with build 57 gives "1.4.57".
    static QString versionLabelOf(const QString& version, const QString& build);

    // Starts the deadline and reads the application's version.
    Q_INVOKABLE void start();
    // The animation reached its end.
    Q_INVOKABLE void runFinished();
    // Sets the label; an empty version leaves it unset.
    void setVersion(const QString& version, const QString& build);

Q_SIGNALS:
    void frameChanged();
    void versionLabelChanged();
    void completed();

private:
    void complete();

    Clock& m_clock;
    TimerHandle m_deadline;
    double m_t = 0.0;
    QString m_versionLabel;
    bool m_started = false;
    bool m_completed = false;
};

} // namespace qm
