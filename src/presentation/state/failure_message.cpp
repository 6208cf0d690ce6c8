#include "presentation/state/failure_message.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"

namespace qm {

QString failureMessage(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.message();
    } catch (const QuillmereApiException& e) {
        return e.message();
    } catch (...) {
        return errorText(error);
    }
}

} // namespace qm
