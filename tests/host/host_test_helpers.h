#pragma once

#include "host/media_item.h"

#include <QByteArray>
#include <QString>

#include <ostream>

namespace qm::host {
inline void PrintTo(const MediaItem& item, std::ostream* os) {
    *os << "{" << item.type.toStdString() << ": \"" << item.path.toStdString() << '"';
    if (item.message)
        *os << " message=\"" << item.message->toStdString() << '"';
    if (item.mimeType)
        *os << " mimeType=" << item.mimeType->toStdString();
    *os << '}';
}
} // namespace qm::host

namespace qmtest {

// Writes `contents` to `name` under the current test's temporary root and returns the absolute path.
QString writeTestFile(const QString& name, const QByteArray& contents);

// The compact media JSON of items, for comparing with what the channels carry.
QString mediaJson(const QList<qm::host::MediaItem>& items);

} // namespace qmtest
