/*
 * Builds BundleInfo from two string macros fixed at compile time, stopping the build if either is
 * undefined, so nothing is looked up at run time.
 */
#include "host/bundle_info.h"

#if !defined(QM_BUNDLE_IDENTIFIER) || !defined(QM_APP_GROUP_ID)
#error                                                                                                       \
    "The bundle identifier and the application group come from the build settings (macos_host/CMakeLists.txt)."
#endif

namespace qm::host {

BundleInfo BundleInfo::current() {
    return BundleInfo{QStringLiteral(QM_BUNDLE_IDENTIFIER), QStringLiteral(QM_APP_GROUP_ID)};
}

} // namespace qm::host
