/*
 * Checks the relative time wording and the list of link sort options against tables of literal
 * values. The time test takes one moment from a fake clock, subtracts each offset from it and
 * passes the same clock on, so the results do not hang on when the test runs. The sort test walks
 * the catalog by index beside its expected rows, then looks each row up again by field and
 * direction.
 */
#include "core/utils/app_date_utils.h"
#include "l10n/app_localizations.h"
#include "presentation/config/link_sort_catalog.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(AppDateUtils, RelativeTime) {
    const qmtest::FakeClock clock;
    const QDateTime now = clock.now();
    const qint64 day = 86400;
    // The offsets sit at the edges of each unit, and division drops the remainder: 119 seconds is
    // still 1 minute, 29 days is 4 weeks. Since a month counts as 30 days, 364 days reads as 12
    // months, and only 365 turns into a year. The offset -3600 is an hour in the future and reads
    // as "Just now".
    const std::pair<qint64, const char*> cases[] = {
        {0, "Just now"},           {59, "Just now"},
        {-3600, "Just now"},       {60, "1 minute ago"},
        {119, "1 minute ago"},     {59 * 60 + 59, "59 minutes ago"},
        {2 * 3600, "2 hours ago"}, {day - 1, "23 hours ago"},
        {day, "1 day ago"},        {6 * day, "6 days ago"},
        {7 * day, "1 week ago"},   {29 * day, "4 weeks ago"},
        {30 * day, "1 month ago"}, {364 * day, "12 months ago"},
        {365 * day, "1 year ago"}, {800 * day, "2 years ago"},
    };
    for (const auto& [secondsAgo, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AppDateUtils::relativeTime(now.addSecs(-secondsAgo), clock), QString::fromLatin1(text));
    }
    // Whole seconds are rounded toward zero: 59.9 seconds is still under a minute.
    EXPECT_EQ(AppDateUtils::relativeTime(now.addMSecs(-59'900), clock), QStringLiteral("Just now"));
    // Local and UTC times of the same moment read alike.
    EXPECT_EQ(AppDateUtils::relativeTime(now.addSecs(-7200).toLocalTime(), clock),
              QStringLiteral("2 hours ago"));
}

TEST(LinkSortCatalog, OptionsInOrderAndSelection) {
    // This has to stop the test on a mismatch, because the loop below runs to the catalog's size
    // while indexing the five expected rows.
    ASSERT_EQ(kLinkSortCatalog.size(), 5u);
    const std::tuple<LinkSortField, SortDirection, const char*, const char*> expected[] = {
        {LinkSortField::createdAt, SortDirection::descending, "filterSortDateCreatedNewest",
         "Date Created (newest)"},
        {LinkSortField::createdAt, SortDirection::ascending, "filterSortDateCreatedOldest",
         "Date Created (oldest)"},
        {LinkSortField::title, SortDirection::ascending, "filterSortTitleAZ", "Title (A-Z)"},
        {LinkSortField::title, SortDirection::descending, "filterSortTitleZA", "Title (Z-A)"},
        {LinkSortField::updatedAt, SortDirection::descending, "filterSortLastUpdated", "Last Updated"},
    };
    const auto english = lookupAppLocalizations(QLocale(QStringLiteral("en")));
    for (size_t i = 0; i < kLinkSortCatalog.size(); ++i) {
        const auto& [field, direction, key, label] = expected[i];
        EXPECT_EQ(kLinkSortCatalog[i].field, field);
        EXPECT_EQ(kLinkSortCatalog[i].direction, direction);
        EXPECT_EQ(kLinkSortCatalog[i].labelKey, QString::fromLatin1(key));
        EXPECT_EQ(kLinkSortCatalog[i].labelFn(*english), QString::fromLatin1(label));
        // The lookup must lead back to the row it came from, so no two options may share both
        // field and direction.
        EXPECT_EQ(linkSortCatalogIndex(field, direction), int(i));
    }
    // A sort that has no option (update time ascending) shows the first option as selected.
    EXPECT_EQ(linkSortCatalogIndex(LinkSortField::updatedAt, SortDirection::ascending), 0);
}
