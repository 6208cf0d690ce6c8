#include "domain/entities/links_export_link_record.h"

#include <QHashFunctions>

namespace qm {

namespace {

// Equal instants must hash alike, whatever zone they are written in.
qint64 instant(const QDateTime& time) {
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

} // namespace

size_t qHash(const LinksExportLinkRecord& record, size_t seed) noexcept {
    return qHashMulti(seed, record.url(), record.title(), record.isPrivate(), record.isFavorite(),
                      instant(record.createdAt()), instant(record.updatedAt()),
                      record.contentHash().value_or(QString()), record.workspaceId().value_or(QString()));
}

} // namespace qm
