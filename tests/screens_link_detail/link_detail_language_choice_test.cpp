// The content-language picker: its options, what is selected for a stored code, and what a choice passes on.
#include "presentation/view_models/link_detail/link_detail_language_choice.h"

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using qm::LinkDetailLanguageChoice;

// Looks the label up the way a picker row is found: currentIndex() is a position in options(), and
// each option is a map with a "label" entry. The index must lie within the list, since at() has no
// fallback.
QString selectedLabel(const QString& stored) {
    LinkDetailLanguageChoice choice;
    choice.setCode(stored);
    return choice.options().at(choice.currentIndex()).toMap().value(QStringLiteral("label")).toString();
}

TEST(LinkDetailLanguageChoice, StoredCodesSelectTheRightLanguage) {
    struct Case {
        const char* stored;
        const char* label;
        int options;
    };
    // A code that fits a standing option leaves 11 rows: "pt-BR" settles on the Portugal entry.
    // Otherwise the list grows to 12: "tr" gains a row labelled with its code in capitals, and
    // both traditional Chinese spellings gain the same label.
    const QList<Case> cases{
        {"", "Unknown", 11},
        {"pt-BR", "Português (Portugal)", 11},
        {"zh-hant", "繁體中文", 12},
        {"zh_TW", "繁體中文", 12},
        {"zh-Hans-CN", "简体中文", 11},
        {"tr", "TR", 12},
        {"fil", "FIL", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        LinkDetailLanguageChoice choice;
        choice.setCode(QString::fromUtf8(c.stored));
        EXPECT_EQ(choice.options().size(), c.options);
        EXPECT_EQ(selectedLabel(QString::fromUtf8(c.stored)), QString::fromUtf8(c.label));
    }
}

TEST(LinkDetailLanguageChoice, ChoosingPassesTheCodeOrNothing) {
    LinkDetailLanguageChoice choice;
    choice.setCode(QStringLiteral("de"));
    EXPECT_FALSE(choice.choose(choice.currentIndex()).isValid()) << "the current language changes nothing";
    EXPECT_EQ(choice.choose(0).toString(), QString()) << "Unknown clears the language";
    EXPECT_EQ(choice.choose(1).toString(), QStringLiteral("en"));
    // An index past the last row yields an invalid value, just as choosing the current row does.
    EXPECT_FALSE(choice.choose(99).isValid());
}

} // namespace
} // namespace qmtest
