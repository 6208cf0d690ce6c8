#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace qm {

struct SafeMarkdownStyle;

// The cells of a table long enough to run over several pieces, which each lay out their own rows: from them
// comes a table as small as can be that has the same columns, its header and, in each column, the cells with
// the widest text and with the widest unbreakable run. A column's width depends on those alone, so laid out at
// the page's width the small table gives every piece the columns the whole table would have.
class MarkdownTableSample {
public:
    MarkdownTableSample(const QString& header, const QString& delimiter);

    // Kept as written (a share of the text, not a copy): the cells are read only when measured.
    void addRow(const QString& row);
    // The small table in Markdown, its cells measured in the style's body face (kept for the last face and size
    // asked for). Safe to call on any thread: the fonts it measures with are made and freed within the call.
    QString text(const SafeMarkdownStyle& style) const;

private:
    QString m_header; // the header and delimiter rows
    qsizetype m_columns = 1;
    QStringList m_rows;

    mutable QMutex m_mutex;
    mutable QString m_measuredFor;
    mutable QString m_text;
};

} // namespace qm
