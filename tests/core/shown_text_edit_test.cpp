/*
 * Checks the function that carries an edit made in a text field back into the stored text, where
 * line breaks and no-break spaces may differ from what the field shows. It takes the stored text,
 * the text shown for it and the text after the edit, and returns the new stored text, or nothing
 * when the shown text does not fit the stored one. Hand-written cases pin exact results. A random
 * test then uses fieldReading, a small model of the field, to confirm that results read back as
 * the edited text.
 */
#include "core/utils/shown_text_edit.h"

#include <gtest/gtest.h>

#include <random>

using namespace qm;

namespace {

QString text(const char16_t* t) {
    return QString::fromUtf16(t);
}

// The text a plain-text field shows for `stored`.
QString fieldReading(const QString& stored) {
    // The pair "\r\n" must be merged before lone "\r" characters are replaced, or one line end
    // would turn into two. The merge also shortens the text, so positions in the shown text do not
    // match those in the stored one.
    QString shown = stored;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : shown) {
        if (c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    return shown;
}

} // namespace

// The field showed `shown` for `stored`; the person's text became `edited`.
TEST(ShownTextEdit, TheChangeGoesIntoTheStoredTextAndNothingElseMoves) {
    // The shown text is written out in each row and not computed, so these cases do not rest on
    // fieldReading.
    struct Case {
        const char* name;
        const char16_t* stored;
        const char16_t* shown;
        const char16_t* edited;
        const char16_t* result;
    };
    // The lone "\r" rows are the delicate ones. With "a\rb" stored, typing a line end after the
    // first would give "a\r\nb", which reads as a single line end. The "\r" is therefore rewritten
    // and the result is "a\n\nb". When an "x" is typed there instead, nothing can merge and the
    // "\r" stays.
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
        {"a line end typed after a lone \\r", u"a\rb", u"a\nb", u"a\n\nb", u"a\n\nb"},
        {"a line end typed after two lone \\r", u"a\r\rb", u"a\n\nb", u"a\n\n\nb", u"a\n\n\nb"},
        {"a line emptied between a lone \\r and a \\n", u"a\rx\nb", u"a\nx\nb", u"a\n\nb", u"a\n\nb"},
        {"a line end typed after a lone \\r before a no-break space", u"a\r\u00a0b", u"a\n b", u"a\n\n b",
         u"a\n\n\u00a0b"},
        {"typed after a lone \\r", u"a\rb", u"a\nb", u"a\nxb", u"a\rxb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> result = applyShownEdit(text(c.stored), text(c.shown), text(c.edited));
        // Stops here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, text(c.result));
    }
}

// A field text that is no reading of the stored text gives nothing to apply the change to.
TEST(ShownTextEdit, AShownTextThatIsNoReadingOfTheStoredOneGivesNone) {
    // The rows cover a different character, a shown text too short or too long, and the mapping
    // run backwards: a stored no-break space may show as a space, but a stored space may not show
    // as a no-break space.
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

// Whatever the person does to the field's text, the stored result reads back as that text: no line end they
// see is lost to a "\r" it comes to stand after, none is made from two.
TEST(ShownTextEdit, EveryResultReadsBackAsTheFieldsText) {
    const char16_t storedChars[] = {u'a', u' ', u'\u00a0', u'\r', u'\n', u'\u2028', u'\u2029'};
    // No "\r" or no-break space is typed here. fieldReading would change them, so the result could
    // not read back equal to the edited text.
    const char16_t typedChars[] = {u'x', u' ', u'\n'};
    // Fixed seeds make a failure repeatable from the seed and round in its message.
    for (const unsigned seed : {1u, 2u, 3u, 2026u}) {
        std::mt19937 random(seed);
        // Gives a number from 0 to below - 1, so below must be at least 1. Callers that pass a
        // text length add 1 for this reason. The plain remainder keeps the draws the same on each
        // standard library, which a distribution class would not promise.
        const auto pick = [&](int below) { return int(random() % unsigned(below)); };
        for (int round = 0; round < 4000; ++round) {
            QString stored;
            // Up to eight characters from a set of seven, so "\r" and "\n" often end up side by
            // side.
            for (int n = pick(9); n > 0; --n)
                stored.append(QChar(storedChars[pick(int(std::size(storedChars)))]));
            const QString shown = fieldReading(stored);
            const int from = pick(int(shown.size()) + 1);
            // The range from..to is what the person replaces. With five characters shown and from
            // at 2, pick(4) gives 0 to 3, so to lies between 2 and 5. Equal ends mean a pure
            // insertion, and an empty typed text a deletion.
            const int to = from + pick(int(shown.size()) - from + 1);
            QString typed;
            for (int n = pick(3); n > 0; --n)
                typed.append(QChar(typedChars[pick(int(std::size(typedChars)))]));
            const QString edited = shown.left(from) + typed + shown.mid(to);
            const std::optional<QString> result = applyShownEdit(stored, shown, edited);
            ASSERT_TRUE(result) << "seed " << seed << " round " << round;
            ASSERT_EQ(fieldReading(*result), edited)
                << "seed " << seed << " round " << round << ": " << stored.toStdString() << " -> "
                << edited.toStdString() << " stored as " << result->toStdString();
        }
    }
}
