#pragma once

#include <QStringView>

#include <vector>

namespace qm {

// Where the inline spans of a Markdown paragraph lie (code spans, links and their targets, emphasis, strong
// emphasis and strikethrough), found the way a Markdown reader pairs their marks: a paragraph cut inside one
// would show its marks as the characters they are. Marks that pair with nothing are text and hold nothing.
// Linear in the length of the text.
class MarkdownInlineSpans {
public:
    explicit MarkdownInlineSpans(QStringView paragraph);

    // Whether the character at `position` lies within a span (its first mark up to its last).
    bool inside(qsizetype position) const;

private:
    void scanCode(QStringView text);
    void scanRest(QStringView text);
    void mark(qsizetype from, qsizetype to);

    // Nested spans counted where they start and end: a running sum above zero is inside one.
    std::vector<int> m_change;
    std::vector<int> m_depth;
    // Characters inside code spans: neither links nor emphasis start there.
    std::vector<bool> m_code;
};

} // namespace qm
