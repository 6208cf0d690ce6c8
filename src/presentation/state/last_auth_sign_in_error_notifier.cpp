#include "presentation/state/last_auth_sign_in_error_notifier.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "presentation/helpers/language_follow.h"
#include "presentation/helpers/user_error_text.h"

namespace qm {

LastAuthSignInErrorNotifier::LastAuthSignInErrorNotifier(QObject* parent) : QObject(parent) {
    followLanguage(this, [this] {
        if (m_word)
            keep(m_word());
    });
}

void LastAuthSignInErrorNotifier::set(std::optional<QString> text) {
    m_word = nullptr;
    keep(std::move(text));
}

void LastAuthSignInErrorNotifier::setWorded(std::function<QString()> word) {
    m_word = std::move(word);
    keep(m_word ? std::optional<QString>(m_word()) : std::nullopt);
}

void LastAuthSignInErrorNotifier::keep(std::optional<QString> text) {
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
    // The sign-in services word their failures from the catalogue when they raise them: such a sentence is
    // kept as the way to word it, so the diagnostics read it in a language chosen after the failure.
    if (std::function<QString()> worded = catalogueWording(error)) {
        setWorded(std::move(worded));
        return true;
    }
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
