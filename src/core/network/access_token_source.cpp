/*
 * Gives the token source interface its out-of-line virtual destructor.
 */
#include "core/network/access_token_source.h"

namespace qm {

AccessTokenSource::~AccessTokenSource() = default;

} // namespace qm
