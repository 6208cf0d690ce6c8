/*
 * Turns a caught exception into the text a screen shows by passing it to userErrorText.
 */
#include "presentation/state/failure_message.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"
#include "presentation/helpers/user_error_text.h"

namespace qm {

QString failureMessage(const std::exception_ptr& error) {
    return userErrorText(error);
}

} // namespace qm
