#pragma once

#include "presentation/base/prompter.h"

#include "core/utils/clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <deque>

namespace qm {

// The window's snack bars, one at a time in the order they were asked for. A notice without action hides
// itself after plainMs, one with an action after actionMs; dismissing or acting shows the next one.
class SnackBarQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showing READ isShowing NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)
    Q_PROPERTY(bool isError READ isError NOTIFY currentChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY currentChanged)
public:
    static constexpr int plainMs = 4000;
    static constexpr int actionMs = 8000;

    explicit SnackBarQueue(QObject* parent = nullptr);

    // The clock of the hide timers (the system's by default).
    void setClock(Clock& clock) { m_clock = &clock; }

    void enqueue(SnackBarMessage message);
    // A notice that stays until the user closes it (or acts), instead of hiding after a few seconds.
    void enqueueUntilDismissed(SnackBarMessage message);
    Q_INVOKABLE void show(const QString& text, bool isError = false);
    // Hides the current notice and shows the next.
    Q_INVOKABLE void dismiss();
    // Runs the current notice's action once, then dismisses it; a notice without action stays.
    Q_INVOKABLE void triggerAction();
    // Takes back every notice of that text, shown or waiting, once what it says no longer holds; the next
    // one shows as after a dismissal.
    void withdraw(const QString& text);

    bool isShowing() const { return m_current.has_value(); }
    QString text() const { return m_current ? m_current->text : QString(); }
    QString actionLabel() const { return m_current ? m_current->actionLabel : QString(); }
    bool isError() const { return m_current && m_current->isError; }
    int pendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    void currentChanged();

private:
    void showNext();

    Clock* m_clock;
    std::optional<SnackBarMessage> m_current;
    std::deque<SnackBarMessage> m_pending;
    // Whether each pending notice stays until dismissed (same order as m_pending).
    std::deque<bool> m_pendingStays;
    TimerHandle m_timer;
};

} // namespace qm
