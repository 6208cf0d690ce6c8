#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>

namespace qm {

class PlatformActions;
class Prompter;
class ScreenServices;

// Thrown by ViewModel::shown() when the view model went away during an awaited step; the action boundary
// ends the action silently on it. Nothing else catches it.
struct ViewGone final {};

namespace detail {
template <typename T> QCoro::Task<T> awaitWhileShown(QPointer<const QObject> owner, QCoro::Task<T> step) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
        } else {
            T value = co_await std::move(step);
            if (!owner)
                throw ViewGone{};
            co_return value;
        }
    } catch (...) {
        // A step that failed after its screen closed ends as silently as one that succeeded.
        if (!owner)
            throw ViewGone{};
        throw;
    }
    if (!owner)
        throw ViewGone{};
}
} // namespace detail

// The base of every screen's view model. Two rules live here so no screen re-implements them:
// - after every awaited step the view model checks that it still exists before it changes state, asks the
//   user anything or navigates (`co_await shown(step)`); when it is gone the action ends silently;
// - every user action runs behind one boundary (runAction): its failure is caught, logged and reported as a
//   localized snack bar while the screen is still shown, so nothing escapes a fire-and-forget coroutine.
class ViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A view model is made for its page")
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
public:
    // The localized snack bar text of a failure, given the error's text form.
    using FailureText = std::function<QString(const QString& errorText)>;

    ViewModel(Prompter& prompter, PlatformActions& platform, QObject* parent = nullptr);
    // The form every screen uses: the prompter and platform actions of the container's screen services.
    explicit ViewModel(const ScreenServices& services, QObject* parent = nullptr);
    ~ViewModel() override;

    // True while at least one action of this view model runs.
    bool isBusy() const { return m_running > 0; }

    // Starts `action` and returns at once. A failure is logged under `tag` and shown as `failureText` of
    // the error's text form (an error snack bar); a view model gone by then shows nothing.
    void runAction(const QString& tag, std::function<QCoro::Task<void>()> action, FailureText failureText);

Q_SIGNALS:
    void busyChanged();

protected:
    Prompter& prompter() const { return m_prompter; }
    PlatformActions& platform() const { return m_platform; }

    // Awaits `step`, then throws ViewGone when this view model was destroyed meanwhile.
    template <typename T> QCoro::Task<T> shown(QCoro::Task<T> step) {
        return detail::awaitWhileShown<T>(QPointer<const QObject>(this), std::move(step));
    }

private:
    static QCoro::Task<void> boundary(QPointer<ViewModel> self, Prompter* prompter, QString tag,
                                      std::function<QCoro::Task<void>()> action, FailureText failureText);

    Prompter& m_prompter;
    PlatformActions& m_platform;
    int m_running = 0;
};

} // namespace qm
