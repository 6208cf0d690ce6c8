#pragma once

#include "data/processing/processing_link_store.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

class LinkEntity;
struct ProcessingResponse;

// The pure parts of writing a processing answer into a link.
namespace EnrichmentMerge {

// The columns a successful answer changes, as field-level changes: title, URL (a resolved one), description,
// summary, format, access, category, language, AI tags, model (cleared when the answer names none),
// processed and updated time, extracted URLs. Absent parts of the answer leave their column alone; an
// absent category or title leaves it alone too.
LinkFieldChanges changesFor(const ProcessingResponse& response, const std::optional<QString>& categoryId,
                            const std::optional<QString>& description, const QDateTime& time,
                            const std::optional<QString>& title);

// The title processing may set: nothing while the title is locked or the suggestion is missing or blank.
std::optional<QString> suggestedTitle(const std::optional<QString>& suggestion, bool titleLocked);

// The description to store: for a video link, the new description (or the "Description:" section of the
// current raw text) followed by the transcript section of the current text; otherwise the new description.
std::optional<QString> buildFinalDescription(const std::optional<QString>& currentDescription,
                                             const std::optional<QString>& newDescription,
                                             const std::optional<QString>& url);

// YouTube (the site, its www host and its short-link host) or TikTok (any host under it).
bool isVideoUrl(const std::optional<QString>& url);
bool isTikTokHost(const QString& host);

} // namespace EnrichmentMerge
} // namespace qm
