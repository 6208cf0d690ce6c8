#include "presentation/state/last_auth_sign_in_error_notifier.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"

namespace qm {

LastAuthSignInErrorNotifier::LastAuthSignInErrorNotifier(QObject* parent) : QObject(parent) {}

void LastAuthSignInErrorNotifier::set(std::optional<QString> text) {
    if (text == m_text)
        return;
    m_text = std::move(text);
    Q_EMIT changed();
}

bool LastAuthSignInErrorNotifier::isCancellation(const QString& text) {
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("canceled")) || lower.contains(QLatin1String("cancelled"));
}

bool LastAuthSignInErrorNotifier::recordFailure(const std::exception_ptr& error) {
    const QString whole = errorText(error);
    if (isCancellation(whole))
        return false;
    QString message = whole;
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        message = e.message();
    } catch (...) {
    }
    set(message);
    return true;
}

} // namespace qm
