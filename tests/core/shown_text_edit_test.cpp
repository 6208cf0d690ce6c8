#include "core/utils/shown_text_edit.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

QString text(const char16_t* t) {
    return QString::fromUtf16(t);
}

} // namespace

// The field showed `shown` for `stored`; the person's text became `edited`.
TEST(ShownTextEdit, TheChangeGoesIntoTheStoredTextAndNothingElseMoves) {
    struct Case {
        const char* name;
        const char16_t* stored;
        const char16_t* shown;
        const char16_t* edited;
        const char16_t* result;
    };
    const Case cases[] = {
        {"nothing changed", u"a\u00a0b\r\nc", u"a b\nc", u"a b\nc", u"a\u00a0b\r\nc"},
        {"typed in the middle", u"1\u00a0km\r\n2\u00a0km", u"1 km\n2 km", u"1 kms\n2 km", u"1\u00a0kms\r\n2\u00a0km"},
        {"typed at the start", u"\u00a0a\r\n", u" a\n", u"x a\n", u"x\u00a0a\r\n"},
        {"typed at the end", u"a\u00a0\r\n", u"a \n", u"a \nx", u"a\u00a0\r\nx"},
        {"one deleted", u"ab\u00a0c\r\nd", u"ab c\nd", u"a c\nd", u"a\u00a0c\r\nd"},
        {"a line end deleted", u"a\u00a0b\r\nc\u00a0d", u"a b\nc d", u"a bc d", u"a\u00a0bc\u00a0d"},
        {"a line end typed before one", u"a\r\nb", u"a\nb", u"a\n\nb", u"a\r\n\nb"},
        {"typed right after a line end", u"a\r\nb", u"a\nb", u"a\nxb", u"a\r\nxb"},
        {"typed right before a line end", u"a\r\nb", u"a\nb", u"ax\nb", u"ax\r\nb"},
        {"a word over a line end typed over", u"x\u00a0one\r\ntwo\u00a0y", u"x one\ntwo y", u"x Z y",
         u"x\u00a0Z\u00a0y"},
        {"no-break space typed over", u"a\u00a0b", u"a b", u"a-b", u"a-b"},
        {"emptied", u"a\u00a0b\r\n", u"a b\n", u"", u""},
        {"filled from empty", u"", u"", u"new text", u"new text"},
        {"whole text replaced", u"a\u00a0b\r\nc", u"a b\nc", u"xyz", u"xyz"},
        {"typed text kept as typed", u"a\u00a0b", u"a b", u"a b\r\n", u"a\u00a0b\r\n"},
        {"other line breaks as the field reads them", u"a\u2029b\u2028c\rd", u"a\nb\nc\nd", u"a\nb\nc\nd!",
         u"a\u2029b\u2028c\rd!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> result = applyShownEdit(text(c.stored), text(c.shown), text(c.edited));
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, text(c.result));
    }
}

// A field text that is no reading of the stored text gives nothing to apply the change to.
TEST(ShownTextEdit, AShownTextThatIsNoReadingOfTheStoredOneGivesNone) {
    const struct {
        const char16_t* stored;
        const char16_t* shown;
    } cases[] = {
        {u"abc", u"abd"},
        {u"abc", u"ab"},
        {u"ab", u"abc"},
        {u"a b", u"a\u00a0b"},
        {u"a\nb", u"a\r\nb"},
        {u"", u"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.stored).toStdString());
        EXPECT_FALSE(applyShownEdit(text(c.stored), text(c.shown), QStringLiteral("e")));
    }
}
