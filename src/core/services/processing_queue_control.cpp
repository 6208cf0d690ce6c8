/*
 * Gives the abstract queue interface its out-of-line destructor.
 */
#include "core/services/processing_queue_control.h"

namespace qm {

ProcessingQueueControl::~ProcessingQueueControl() = default;

} // namespace qm
