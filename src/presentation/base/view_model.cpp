/*
 * Runs a screen's actions as detached coroutines behind one boundary that counts them, catches
 * what they throw and reports it, and builds prompts that can be worded again later. runAction()
 * starts boundary(), which holds its own copies of everything it needs, because the view model may
 * be destroyed while the action is suspended. From then on the guarded pointer decides whether the
 * view model may still be touched.
 */
#include "presentation/base/view_model.h"

#include "core/errors/error_text.h"
#include "core/utils/app_logger.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/user_error_text.h"

namespace qm {

Prompter::~Prompter() = default;

SnackBarMessage wordedNotice(std::function<QString()> word, bool isError) {
    SnackBarMessage message;
    // Called before the move below, because a moved-from function can no longer be relied on to
    // hold its target; the other worded builders keep the same order.
    message.text = word();
    message.isError = isError;
    message.word = std::move(word);
    return message;
}

ConfirmRequest wordedConfirm(std::function<void(ConfirmRequest&)> word) {
    ConfirmRequest request;
    word(request);
    request.word = std::move(word);
    return request;
}

SheetChoice wordedChoice(std::function<QString()> word, QString icon) {
    SheetChoice choice;
    choice.label = word();
    choice.icon = std::move(icon);
    choice.word = std::move(word);
    return choice;
}

SheetRequest wordedSheet(std::function<QString()> wordTitle, QList<SheetChoice> choices) {
    SheetRequest sheet;
    sheet.title = wordTitle();
    sheet.choices = std::move(choices);
    sheet.wordTitle = std::move(wordTitle);
    return sheet;
}

ViewModel::ViewModel(Prompter& prompter, PlatformActions& platform, QObject* parent)
    : QObject(parent), m_prompter(prompter), m_platform(platform) {}

ViewModel::ViewModel(const ScreenServices& services, QObject* parent)
    : ViewModel(services.prompter(), services.platform(), parent) {}

ViewModel::~ViewModel() = default;

void ViewModel::runAction(const QString& tag, std::function<QCoro::Task<void>()> action,
                          FailureText failureText) {
    // The task is dropped on purpose: the coroutine runs on and frees itself when it ends.
    (void)boundary(QPointer<ViewModel>(this), &m_prompter, tag, std::move(action), std::move(failureText));
}

QCoro::Task<void> ViewModel::boundary(QPointer<ViewModel> self, Prompter* prompter, QString tag,
                                      std::function<QCoro::Task<void>()> action, FailureText failureText) {
    // Runs before the first suspension, so the view model still exists here. Two overlapping
    // actions take the count 0, 1, 2, 1, 0, and busyChanged is emitted only on leaving and on
    // reaching 0.
    if (++self->m_running == 1)
        Q_EMIT self->busyChanged();
    std::exception_ptr failure;
    try {
        // The callable is a by-value parameter, so the captures of a lambda coroutine stay alive
        // until it finishes.
        co_await action();
    } catch (const ViewGone&) {
        // The screen closed during the action: nothing to show, nothing to undo.
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = userErrorText(failure);
        // Logged even when the screen has gone; only the notice depends on it.
        AppLogger::error(QStringLiteral("Action failed"), tag, {failure, {}, {}, {}});
        if (self && failureText) {
            SnackBarMessage message;
            message.text = failureText(text);
            message.isError = true;
            // Worded again only while its screen is there: the wording may read the view model.
            message.word = [self, failureText, reason = userErrorWording(failure)]() -> QString {
                // A null answer makes the snack bar queue keep the text it already has.
                return self ? failureText(reason()) : QString();
            };
            prompter->showSnackBar(std::move(message));
        }
    }
    if (self && --self->m_running == 0)
        Q_EMIT self->busyChanged();
}

} // namespace qm
