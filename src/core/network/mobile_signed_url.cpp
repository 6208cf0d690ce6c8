/*
 * Reads the single text "signed_url"; without it the read throws and no object is built.
 */
#include "core/network/mobile_signed_url.h"

#include "core/models/wire_json.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileSignedUrl MobileSignedUrl::fromJson(const QJsonObject& json) {
    return MobileSignedUrl(wire::requiredString(json, "signed_url"_L1, "MobileSignedUrl"));
}

} // namespace qm
