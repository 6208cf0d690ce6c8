#pragma once

#include <QString>

namespace qm {

// Collects caption pieces into one transcript under a character cap (UTF-16 code units), a blank between
// pieces. The first piece that would cross the cap ends the collection: nothing after it is taken either.
class TranscriptJoiner {
public:
    static constexpr qsizetype kTranscriptCap = 8000;

    explicit TranscriptJoiner(qsizetype cap = kTranscriptCap) : m_cap(cap) {}

    // Adds a trimmed, non-empty piece; false (and nothing added) once the cap is reached.
    bool add(const QString& piece);
    bool isCut() const { return m_cut; }
    QString text() const { return m_text.trimmed(); }

    // A caption line as one piece: line breaks become blanks, the ends are trimmed.
    static QString flattened(QString text);

private:
    qsizetype m_cap;
    QString m_text;
    bool m_cut = false;
};

} // namespace qm
