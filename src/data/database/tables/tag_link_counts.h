#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// `tag_link_counts`: how many rows of `link_tags` name each tag, kept in step by triggers on `link_tags`,
// so that the lists read the counts of the tags they show by key instead of counting a tag's links (a
// popular tag has thousands) every time. A tag on no link has no row (its count is 0).
class TagLinkCounts {
public:
    // The table and the triggers, in the order they are sent.
    static const QStringList& createStatements();
    // Counts the rows already in `link_tags`.
    static QString fillStatement();
};

} // namespace qm
