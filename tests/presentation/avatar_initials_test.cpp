#include "presentation/helpers/avatar_initials.h"

#include <gtest/gtest.h>

namespace {

// The one way initials are made, for the link cards and team member rows (two characters of a single word)
// and the profile (one).
TEST(AvatarInitialsTest, InitialsOfANameAreWholeCharacters) {
    struct Row {
        const char* name;
        int oneWordLength;
        const char* initials;
    };
    const Row rows[] = {
        {"  ada   lovelace  ", 2, "AL"},
        {"ada byron lovelace", 1, "AB"},
        {"grace", 2, "GR"},
        {"grace", 1, "G"},
        {"g", 2, "G"},
        {"\t\n ", 2, "?"},
        {"", 1, "?"},
        {"émile zola", 1, "ÉZ"},
        // Outside the Basic Multilingual Plane: a surrogate pair is one character, never cut in half.
        {"😀 Ada", 2, "😀A"},
        {"😀 Ada", 1, "😀A"},
        {"Ada 😀", 2, "A😀"},
        {"😀", 2, "😀"},
        {"😀", 1, "😀"},
        {"😀😃😄", 2, "😀😃"},
        {"a😀b", 2, "A😀"},
        {"𝔄da", 1, "𝔄"},
        {"𝔄da", 2, "𝔄D"},
        // A Thai word counts from its consonant, past the vowels written before it.
        {"สมชาย ใจดี", 1, "สจ"},
        {"ใจดี", 2, "จด"},
        {"เ", 1, "เ"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(qm::initialsOfName(QString::fromUtf8(row.name), row.oneWordLength), QString::fromUtf8(row.initials))
            << row.name << " " << row.oneWordLength;
    }
}

} // namespace
