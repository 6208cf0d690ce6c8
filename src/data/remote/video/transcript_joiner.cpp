/*
 * Appends caption pieces until one does not fit, then refuses all later ones, so a shorter piece
 * cannot close up over a gap.
 */
#include "data/remote/video/transcript_joiner.h"

namespace qm {

bool TranscriptJoiner::add(const QString& piece) {
    if (m_cut)
        return false;
    // The 1 stands for the blank and is counted for the first piece too: with a cap of 10, a first
    // piece of 9 fits.
    if (m_text.size() + piece.size() + 1 > m_cap) {
        m_cut = true;
        return false;
    }
    if (!m_text.isEmpty())
        m_text += u' ';
    m_text += piece;
    return true;
}

QString TranscriptJoiner::flattened(QString text) {
    return text.replace(u'\n', u' ').trimmed();
}

} // namespace qm
