/*
 * Checks that trimming and the blank test agree on what counts as white space, including Unicode
 * spaces and the byte order mark.
 */
#include "core/utils/unicode_text.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(UnicodeText, TrimsWhiteSpaceAndByteOrderMarkOnly) {
    struct Case {
        const char16_t* text;
        const char16_t* trimmed;
        bool blank;
    };
    // Only the ends are trimmed, so the space in "x y" stays. A text is blank exactly when
    // trimming leaves nothing, which is why the lone U+180E is not.
    const Case cases[] = {
        {u"", u"", true},
        {u" \t\n\r\v\f", u"", true},
        {u"\u00a0\u2003x y\u3000\u202f", u"x y", false},
        {u"\u0085\u1680x\u2028\u2029\u205f", u"x", false},
        {u"\ufeffTitle\ufeff", u"Title", false},
        {u"\ufeff\u00a0", u"", true},
        // Not White_Space: zero-width space and the Mongolian vowel separator stay.
        {u"\u200bx\u200b", u"\u200bx\u200b", false},
        {u"\u180e", u"\u180e", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(unicodeTrimmed(text), QString::fromUtf16(c.trimmed));
        EXPECT_EQ(isBlank(text), c.blank);
    }
}
