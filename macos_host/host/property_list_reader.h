#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace qm::host {

// Reads XML ("<plist>") and binary ("bplist00") property lists from untrusted files.
// Values: dictionary → QVariantMap, array and set → QVariantList, string → QString, integer → qint64,
// real → double, boolean → bool, date → QDateTime, data → QByteArray. Anything malformed, truncated,
// too deep, too large or of an unknown kind gives nullopt; offsets and counts are checked before use.
class PropertyListReader {
public:
    struct Limits {
        int maxDepth = 32;
        int maxObjects = 10000; // values decoded in total, so shared references cannot multiply the work
    };

    static std::optional<QVariant> read(const QByteArray& data, Limits limits);
    static std::optional<QVariant> read(const QByteArray& data) { return read(data, Limits{}); }
};

} // namespace qm::host
