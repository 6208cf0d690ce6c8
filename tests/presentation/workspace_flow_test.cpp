/*
 * Checks three text helpers through inputs and their expected results: icon names to glyph names,
 * display names to avatar initials, and a role with an optional address to one line.
 */
#include "presentation/widgets/workspace/lucide_icon_table.h"
#include "presentation/widgets/workspace/workspace_flow_text.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

TEST(LucideIconTableTest, MapsTheExactNamesAndFallsBackToTheEmptyCircle) {
    // Names match exactly, including case: "users" gives people_outline, but "Users" gets the same
    // fallback circle as an unknown or empty name.
    const std::pair<const char*, const char*> table[] = {
        {"arrow-left", "arrow_back"},        {"camera", "photo_camera"},
        {"check", "check"},                  {"chevron-down", "expand_more"},
        {"circle-plus", "add_circle_outline"}, {"copy", "content_copy"},
        {"ellipsis-vertical", "more_vert"},  {"folder-input", "drive_file_move"},
        {"info", "info_outline"},            {"lock", "lock_outline"},
        {"log-out", "logout"},               {"mail", "mail_outline"},
        {"move", "drive_file_move"},         {"qr-code", "qr_code_2"},
        {"share-2", "ios_share"},            {"trash-2", "delete_outline"},
        {"user", "person_outline"},          {"users", "people_outline"},
        {"x", "close"},                      {"settings", "settings"},
        {"Users", "radio_button_unchecked"}, {"Settings", "radio_button_unchecked"},
        {"circle-small", "radio_button_unchecked"}, {"", "radio_button_unchecked"},
    };
    for (const auto& [name, glyph] : table)
        EXPECT_EQ(LucideIconTable::resolve(QString::fromLatin1(name)), QString::fromLatin1(glyph)) << name;
}

TEST(WorkspaceFlowTextTest, InitialsOfADisplayName) {
    // Two or more words give the first letter of the first two, so "ada byron lovelace" becomes AB
    // and the third word is ignored. A single word gives its first two letters, as "grace" becomes
    // GR, and a blank name gives a question mark. Extra spaces do not count as words.
    const std::pair<const char*, const char*> cases[] = {
        {"  ada   lovelace  ", "AL"}, {"grace", "GR"}, {"g", "G"}, {"ada byron lovelace", "AB"}, {"   ", "?"},
        {"", "?"},
        // A Thai vowel written before its consonant is not the name's first sound: the consonant is.
        {"สมชาย ใจดี", "สจ"}, {"ใจดี", "จด"}, {"ไม้ เอก", "มอ"}, {"แก้ว", "ก้"}, {"เ", "เ"},
        // A character outside the Basic Multilingual Plane stays whole.
        {"😀 Ada", "😀A"}, {"Ada 😀", "A😀"}, {"a😀b", "A😀"}, {"😀", "😀"},
    };
    // Read as UTF-8 because the table holds Thai and emoji; Latin-1, enough for the icon names
    // above, would garble them.
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(avatarInitialsFromName(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
}

TEST(WorkspaceFlowTextTest, TheRoleLineAddsABracketedAddressOnlyWhenOneIsGiven) {
    // The address is trimmed before the test for emptiness, so three spaces count as no address
    // and leave no empty brackets.
    EXPECT_EQ(WorkspaceFlowText::roleLine("Owner", "   "), "Owner");
    EXPECT_EQ(WorkspaceFlowText::roleLine("Owner", ""), "Owner");
    EXPECT_EQ(WorkspaceFlowText::roleLine("Member", " a@example.com "), "Member <a@example.com>");
}

} // namespace
