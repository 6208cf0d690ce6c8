// The category colour text as the category screen and the editor's selector read it.
#include "presentation/helpers/category_color.h"

#include <gtest/gtest.h>

namespace {

// Pins down which category colour texts are readable and what stands in for the rest. The table
// runs through parseCategoryColor, which gives no value for a text it rejects, and the second test
// goes through resolveCategoryColor, which then returns the colour its caller passed in.
struct ColorCase {
    QString text;
    std::optional<QRgb> expected; // none: the fallback colour
};

// Six digits get the alpha FF; eight carry their own alpha in front, so "801E88E5" is alpha 80,
// red 1E, green 88, blue E5. Blanks around the text and one leading "#" are dropped, but a blank,
// sign or second "#" further in rejects it.
TEST(CategoryColor, ReadsSixOrEightDigitsAndRejectsTheRest) {
    const QList<ColorCase> cases = {
        {QStringLiteral("1E88E5"), 0xFF1E88E5},
        {QStringLiteral("#1E88E5"), 0xFF1E88E5},
        {QStringLiteral("#1e88e5"), 0xFF1E88E5},
        {QStringLiteral("  #1E88E5 "), 0xFF1E88E5},
        {QStringLiteral("801E88E5"), 0x801E88E5},
        {QStringLiteral("#801E88E5"), 0x801E88E5},
        {QStringLiteral("FF000000"), 0xFF000000},
        {QStringLiteral("000000"), 0xFF000000}, // black is opaque, not "nothing"
        {QStringLiteral("01ABCDEF"), 0x01ABCDEF},
        // fully transparent would make the category invisible
        {QStringLiteral("00FF0000"), std::nullopt},
        {QStringLiteral("#00000000"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("#"), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("#abc"), std::nullopt},
        {QStringLiteral("#abcd"), std::nullopt},
        {QStringLiteral("12345"), std::nullopt},
        {QStringLiteral("1234567"), std::nullopt},
        {QStringLiteral("123456789"), std::nullopt},
        {QStringLiteral("12345678901234567"), std::nullopt},
        {QStringLiteral("zzzzzz"), std::nullopt},
        {QStringLiteral("blue"), std::nullopt},
        {QStringLiteral("##1E88E5"), std::nullopt},
        {QStringLiteral("0x1E88E5"), std::nullopt},
        {QStringLiteral("+1E88E5"), std::nullopt},
        {QStringLiteral("-1E88E5"), std::nullopt},
        {QStringLiteral("1E 88E5"), std::nullopt},
        {QStringLiteral("#１２３４５６"), std::nullopt}, // full-width digits are not hexadecimal here
    };
    for (const ColorCase& c : cases) {
        const std::optional<QColor> parsed = qm::parseCategoryColor(c.text);
        if (c.expected) {
            // Stops the test here, since the next line reads the value.
            ASSERT_TRUE(parsed.has_value()) << c.text.toStdString();
            // rgba() packs the alpha into the top byte, so this compares the opacity too.
            EXPECT_EQ(parsed->rgba(), *c.expected) << c.text.toStdString();
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text.toStdString();
        }
    }
}

TEST(CategoryColor, FallsBackToTheGivenColourWhenAbsentOrUnreadable) {
    const QColor outline(0xFF, 0x79, 0x74, 0x7E);
    EXPECT_EQ(qm::resolveCategoryColor(std::nullopt, outline), outline);
    EXPECT_EQ(qm::resolveCategoryColor(QStringLiteral("zzzzzz"), outline), outline);
    // The digits are readable, but the alpha 00 in front makes this fully transparent, so it is
    // treated like an unreadable text.
    EXPECT_EQ(qm::resolveCategoryColor(QStringLiteral("00123456"), outline), outline);
    // A readable text wins over the given colour.
    EXPECT_EQ(qm::resolveCategoryColor(QStringLiteral("#123456"), outline).rgba(), 0xFF123456u);
    EXPECT_NE(qm::resolveCategoryColor(QStringLiteral(""), outline).alpha(), 0);
}

} // namespace
