// What a copy of Markdown puts on the clipboard: the plain text writes every list item's number or bullet as the
// page draws it, whatever number the list starts from; the rich text keeps its lists.
#include "presentation/helpers/markdown_splitter.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/view_models/link_detail/markdown_copy_job.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

struct ListCase {
    const char* name;
    QString markdown;
    QString plain;
};

class MarkdownCopyListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(MarkdownCopyListTest, ThePlainTextWritesEveryItemsMarker) {
    const ListCase& c = GetParam();
    const qm::MarkdownPiece piece{c.markdown, {}};
    const qm::MarkdownCopy copy =
        qm::MarkdownCopyJob::copyOf({qm::MarkdownCopySpan{piece, 0, qm::MarkdownBlocksModel::kPieceEnd}}, {});
    EXPECT_EQ(copy.plainText, c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MarkdownCopyListTest,
    ::testing::Values(
        ListCase{"FromOne", QStringLiteral("Before.\n\n1. One\n2. Two\n3. Three\n\nAfter.\n"),
                 QStringLiteral("Before.\n1. One\n2. Two\n3. Three\nAfter.")},
        ListCase{"FromThree", QStringLiteral("3. Three\n4. Four\n"), QStringLiteral("3. Three\n4. Four")},
        ListCase{"HowToWithCodeBetweenSteps",
                 QStringLiteral("Steps:\n\n1. Open the box.\n\n```\nopen box\n```\n\n2. Take it out.\n\n```\ntake "
                                "out\n```\n\n3. Done.\n"),
                 QStringLiteral("Steps:\n1. Open the box.\nopen box\n2. Take it out.\ntake out\n3. Done.")},
        ListCase{"NestedBullets", QStringLiteral("- Fruit\n  - Apple\n  - Pear\n- Bread\n"),
                 QStringLiteral("\u2022 Fruit\n  \u2022 Apple\n  \u2022 Pear\n\u2022 Bread")},
        ListCase{"StarsAndPluses", QStringLiteral("* Star\n\n+ Plus\n"), QStringLiteral("\u25E6 Star\n\u25AA Plus")},
        ListCase{"NumbersAroundBullets", QStringLiteral("1. Fruit\n   - Apple\n2. Bread\n"),
                 QStringLiteral("1. Fruit\n  \u2022 Apple\n2. Bread")}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(MarkdownCopyJobTest, APartOfAListTakesTheMarkersOfTheItemsItBeginsAndKeepsRealListsInTheRichText) {
    const qm::MarkdownPiece piece{QStringLiteral("1. One\n2. Two\n3. Three\n"), {}};
    // From the middle of the first item into the third: no marker for the item begun before the copy.
    const qm::MarkdownCopy copy = qm::MarkdownCopyJob::copyOf({qm::MarkdownCopySpan{piece, 2, 10}}, {});
    EXPECT_EQ(copy.plainText, QStringLiteral("e\n2. Two\n3. Th"));
    EXPECT_TRUE(copy.html.contains(QStringLiteral("<ol"))) << copy.html.toStdString();
    // The rich text begins with the copy, not with an empty line.
    QTextDocument pasted;
    pasted.setHtml(copy.html);
    EXPECT_EQ(pasted.toPlainText(), QStringLiteral("e\nTwo\nTh")) << "the rich text's list draws its own numbers";
}

} // namespace
} // namespace qmtest
