/*
 * Builds the one shared InstallSource on the first instance() call.
 */
#include "core/services/install_source.h"

namespace qm {

InstallSource& InstallSource::instance() {
    static InstallSource source;
    return source;
}

} // namespace qm
