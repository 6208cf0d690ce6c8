/*
 * Renders a stored exception through errorText, testing for a null pointer first.
 */
#include "repos_account_fixture.h"

#include "core/errors/error_text.h"

namespace qmtest {

QString causeText(const std::exception_ptr& cause) {
    return cause ? qm::errorText(cause) : QString();
}

} // namespace qmtest
