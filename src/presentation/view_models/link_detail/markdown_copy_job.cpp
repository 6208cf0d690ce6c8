#include "presentation/view_models/link_detail/markdown_copy_job.h"

#include "presentation/view_models/link_detail/markdown_render_pool.h"

#include <QMutexLocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextList>

#include <algorithm>
#include <utility>
#include <vector>

namespace qm {

namespace {

// What the page draws before a list item: its number as the list writes it, or its bullet; a task's box.
QString itemMarker(const QTextBlock& block) {
    const QTextList* list = block.textList();
    if (!list)
        return {};
    QString marker;
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
        marker = QString(QChar(0x2022));
        break;
    case QTextListFormat::ListCircle:
        marker = QString(QChar(0x25E6));
        break;
    case QTextListFormat::ListSquare:
        marker = QString(QChar(0x25AA));
        break;
    default:
        marker = list->itemText(block);
        break;
    }
    switch (block.blockFormat().marker()) {
    case QTextBlockFormat::MarkerType::Checked:
        marker += QStringLiteral(" \u2611");
        break;
    case QTextBlockFormat::MarkerType::Unchecked:
        marker += QStringLiteral(" \u2610");
        break;
    default:
        break;
    }
    // A nested list is set in under the one that holds it.
    return QString(2 * std::max(0, list->format().indent() - 1), QLatin1Char(' ')) + marker + QLatin1Char(' ');
}

// The document's plain text from one position to another, with the marker of every list item whose start lies
// in it, as the page shows them: the plain text of a document has the text of its items only (the numbers a
// list writes as text, from another number than 1, it has already).
QString plainWithMarkers(const QTextDocument& document, const QString& text, int from, int to) {
    QString plain;
    int at = from;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        if (block.position() < from)
            continue;
        const QString marker = itemMarker(block);
        if (marker.isEmpty())
            continue;
        plain += QStringView(text).mid(at, block.position() - at);
        plain += marker;
        at = block.position();
    }
    plain += QStringView(text).mid(at, to - at);
    return plain;
}

// Every run of text on a background of its own (code) takes a text colour that reads on it. A paste shows the
// runs without a colour in the colour of the page it lands on: dark on a white page, light on a dark one, and
// light text on the light code background would hardly show.
void colourTextOnBackgrounds(QTextDocument& document) {
    const auto textOn = [](const QColor& background) {
        return background.lightnessF() >= 0.5 ? QColor(0x1E, 0x29, 0x3B) : QColor(0xF8, 0xFA, 0xFC);
    };
    struct Run {
        int from;
        int length;
        QColor text;
    };
    std::vector<Run> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QBrush blockBackground = block.blockFormat().background();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.foreground().style() != Qt::NoBrush)
                continue;
            const QBrush background =
                format.background().style() != Qt::NoBrush ? format.background() : blockBackground;
            if (background.style() != Qt::NoBrush)
                runs.push_back({fragment.position(), fragment.length(), textOn(background.color())});
        }
    }
    QTextCursor cursor(&document);
    for (const Run& run : runs) {
        cursor.setPosition(run.from);
        cursor.setPosition(run.from + run.length, QTextCursor::KeepAnchor);
        QTextCharFormat coloured;
        coloured.setForeground(run.text);
        cursor.mergeCharFormat(coloured);
    }
}

} // namespace

MarkdownCopyJob::MarkdownCopyJob(Deliver deliver) : m_deliver(std::move(deliver)) {}

void MarkdownCopyJob::start(QList<MarkdownCopySpan> spans, SafeMarkdownStyle style) {
    MarkdownRenderPool::run([job = shared_from_this(), spans = std::move(spans), style = std::move(style)] {
        MarkdownRenderPool::yieldToTheWindow();
        MarkdownCopy copy = copyOf(spans, style);
        QMutexLocker lock(&job->m_mutex);
        if (!job->m_cancelled)
            job->m_deliver(std::move(copy));
    });
}

void MarkdownCopyJob::cancel() {
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
}

MarkdownCopy MarkdownCopyJob::copyOf(const QList<MarkdownCopySpan>& spans, const SafeMarkdownStyle& style) {
    MarkdownCopy copy;
    QTextDocument whole;
    QTextCursor end(&whole);
    bool first = true;
    bool runsOn = false; // the piece before ends with a paragraph that this one goes on with
    for (const MarkdownCopySpan& span : spans) {
        const std::unique_ptr<QTextDocument> document =
            SafeMarkdown::toDocument(span.piece.text, style, span.piece.continuation);
        const QString text = document->toPlainText();
        const int from = std::clamp(span.from, 0, int(text.size()));
        const int to = std::clamp(span.to, from, int(text.size()));
        if (first)
            whole.setDefaultFont(document->defaultFont()); // the body face, which the pieces' text takes
        if (!first && !runsOn) {
            copy.plainText += QLatin1Char('\n');
            end.insertBlock();
        }
        first = false;
        runsOn = span.piece.continuation.paragraphGoesOn;
        copy.plainText += plainWithMarkers(*document, text, from, to);
        QTextCursor part(document.get());
        part.setPosition(from);
        part.setPosition(to, QTextCursor::KeepAnchor);
        end.insertFragment(QTextDocumentFragment(part));
    }
    colourTextOnBackgrounds(whole);
    copy.html = whole.toHtml();
    // A copy that begins with a list, a table or code is put after the empty paragraph an empty document has;
    // it is no part of the copy.
    if (whole.blockCount() > 1 && whole.begin().length() == 1 && !copy.plainText.startsWith(QLatin1Char('\n'))) {
        const qsizetype empty = copy.html.indexOf(QStringLiteral("<p style=\"-qt-paragraph-type:empty;"));
        const qsizetype end = empty < 0 ? -1 : copy.html.indexOf(QStringLiteral("</p>\n"), empty);
        if (end > empty)
            copy.html.remove(empty, end + 5 - empty);
    }
    return copy;
}

} // namespace qm
