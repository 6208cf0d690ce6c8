// Text stored as plain text reads, selects and copies in the same pieces as Markdown: whatever marks, blanks and
// line ends it holds, its pieces show it as it stands and a copy of all of it gives it back unchanged, for a
// short text cut at once as for a long one cut on a worker.
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "support/wait_for.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

// Notes with marks Markdown reads, indents, empty lines and a line of blanks, to about `size` characters.
QString notes(int size) {
    QString text;
    for (int n = 1; text.size() < size; ++n) {
        text += QStringLiteral("# Note %1 \\ *not* _emphasis_ `code` <i>tag</i> &amp; [x](https://example.org) "
                               "www.example.org\n"
                               "    four blanks, then 3. not a list\n"
                               "> not a quote\n"
                               "| a | b |\n|---|---|\n"
                               "   \n"
                               "---\n\n"
                               "A paragraph of note %1 that runs on long enough to wrap over the column.\n\n\n")
                    .arg(n);
    }
    return text.trimmed();
}

class MarkdownBlocksPlainTest : public ::testing::TestWithParam<int> {};

TEST_P(MarkdownBlocksPlainTest, ThePiecesShowThePlainTextAsItStandsAndACopyGivesItBack) {
    const QString text = notes(GetParam());
    qm::MarkdownBlocksModel model;
    model.setLayoutWidth(600);
    model.setText(text, false);
    ASSERT_TRUE(waitFor([&] { return model.count() > 0 && model.isComplete(); }, 60000));
    QStringList shown;
    for (int i = 0; i < model.count(); ++i) {
        ASSERT_TRUE(waitFor([&] { return model.isReady(i); }));
        shown.append(model.plainText(i));
    }
    // The pieces show the text; where two pieces meet between paragraphs, the empty line is the later one's.
    EXPECT_EQ(shown.join(QLatin1Char('\n')), text);

    ASSERT_TRUE(model.selectAll());
    QSignalSpy copied(&model, &qm::MarkdownBlocksModel::copied);
    model.copySelection();
    ASSERT_TRUE(copied.count() > 0 || copied.wait(30000));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text(), text);
}

// Cut at once, and on a worker.
INSTANTIATE_TEST_SUITE_P(Sizes, MarkdownBlocksPlainTest, ::testing::Values(6'000, 45'000));

} // namespace
} // namespace qmtest
