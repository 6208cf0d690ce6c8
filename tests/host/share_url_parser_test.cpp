/*
 * Checks the two static steps of reading a share URL: whether its scheme belongs to a given
 * bundle, and which media items its query yields. Both are pure table tests that pass strings in
 * and compare the result, with no channel or plug-in involved. The query cases fix the decoding,
 * skipping and limit rules, so a change to one of them shows up under the name of its case.
 */
#include "host/share_url_parser.h"

#include "host_test_helpers.h"

#include <gtest/gtest.h>

using qm::host::MediaItem;
using qm::host::ShareUrlParser;

namespace {

struct PrefixCase {
    const char* name;
    QString url;
    QString bundleId;
    // Expected answer for this URL together with this bundle identifier; the same URL can match
    // one bundle and not another.
    bool matches;
};

class SharePrefix : public ::testing::TestWithParam<PrefixCase> {};

// Looks at the start of the text only; a match says nothing about whether the query holds usable
// items.
TEST_P(SharePrefix, MatchesTheShareSchemeOfTheBundle) {
    EXPECT_EQ(ShareUrlParser::hasMatchingSchemePrefix(GetParam().url, GetParam().bundleId),
              GetParam().matches);
}

const QString kId = QStringLiteral("app.quillmere.dev");

// Case is ignored for ASCII letters only. The character 0x17F folds to "s" under Unicode rules, so
// a general case-insensitive comparison could wrongly accept it. The upper-case example ends in
// ":x", which shows that the colon closes the prefix and no slashes are needed. An empty bundle
// identifier matches nothing, even a URL starting with "ShareMedia-:".
INSTANTIATE_TEST_SUITE_P(
    Cases, SharePrefix,
    ::testing::Values(
        PrefixCase{"exact", QStringLiteral("ShareMedia-app.quillmere.dev://share?url=x"), kId, true},
        PrefixCase{"lower_cased_by_a_sender", QStringLiteral("sharemedia-app.quillmere.dev://share"), kId,
                   true},
        PrefixCase{"upper_case", QStringLiteral("SHAREMEDIA-APP.QUILLMERE.DEV:x"), kId, true},
        PrefixCase{"unicode_folding_is_not_scheme_case",
                   QString(QChar(0x17F)) + QStringLiteral("hareMedia-app.quillmere.dev://share"), kId, false},
        PrefixCase{"other_bundle", QStringLiteral("ShareMedia-app.other://share?url=x"), kId, false},
        PrefixCase{"sign_in_callback", QStringLiteral("app.quillmere.dev://login-callback?code=1"), kId,
                   false},
        PrefixCase{"prefix_not_at_start", QStringLiteral("xShareMedia-app.quillmere.dev://"), kId, false},
        PrefixCase{"no_bundle_identifier", QStringLiteral("ShareMedia-://share?url=x"), QString(), false},
        PrefixCase{"empty_url", QString(), kId, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct QueryCase {
    const char* name;
    // Includes its own "?" or "#", so that a missing query and a lone fragment can be tested as
    // well.
    QString query; // appended to the share URL's scheme and host
    QList<MediaItem> expected;
};

class ShareQuery : public ::testing::TestWithParam<QueryCase> {};

// Values are percent-decoded twice: %253A becomes %3A and then a colon. So "100%25" is skipped, as
// its first pass leaves a bare percent sign for the second, while "100%2525" ends as "100%". Bytes
// that are not valid UTF-8 after either pass also drop the value, and only that value. A plus sign
// stays a plus, not a space.
TEST_P(ShareQuery, YieldsTheUsableItemsInQueryOrder) {
    const QString url = QStringLiteral("ShareMedia-app.quillmere.dev://share/path") + GetParam().query;
    EXPECT_EQ(ShareUrlParser::mediaFromShareHandoffUrl(url), GetParam().expected);
}

// Expected items for manyTextsQuery(): a count of 3 gives the texts 0, 1 and 2.
QList<MediaItem> manyTexts(int count) {
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items.append(MediaItem::text(QString::number(i)));
    return items;
}

// A count of 2 gives "?text=0&other=x&text=1&other=x&". The unknown names and the empty piece
// after the last "&" must neither produce items nor use up the item limit.
QString manyTextsQuery(int count) {
    QString query = QStringLiteral("?");
    for (int i = 0; i < count; ++i)
        query += QStringLiteral("text=%1&other=x&").arg(i);
    return query;
}

// Exactly at the limit and so still accepted; kTooLong is one character over and must be skipped.
const QString kLongest(ShareUrlParser::kMaxValueLength, QLatin1Char('a'));
const QString kTooLong = kLongest + QLatin1Char('a');

// The last usable message is attached to every URL item, including those before it in the query,
// and never to a text; empty or invalid messages do not replace an earlier one. Unlike a pending
// handoff, a message equal to the address is kept. With 150 texts only the first kMaxItems remain,
// and skipped values do not count towards that. In the overlong case "%2568" decodes to "h", which
// with the remaining characters is again one over the limit. Parameter names are case-sensitive
// but decoded, so "%75rl" counts as "url".
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareQuery,
    ::testing::Values(
        QueryCase{
            "url_message_text_in_order",
            QStringLiteral("?url=https%3A%2F%2Fa.example&message=first&message=&text=hello&message=second"),
            {MediaItem::url(QStringLiteral("https://a.example"), QStringLiteral("second")),
             MediaItem::text(QStringLiteral("hello"))}},
        QueryCase{"every_url_item_gets_the_message",
                  QStringLiteral("?url=https://a.example&url=https://b.example&message=m"),
                  {MediaItem::url(QStringLiteral("https://a.example"), QStringLiteral("m")),
                   MediaItem::url(QStringLiteral("https://b.example"), QStringLiteral("m"))}},
        QueryCase{"message_equal_to_the_address_is_kept",
                  QStringLiteral("?url=https://a.example&message=https://a.example"),
                  {MediaItem::url(QStringLiteral("https://a.example"), QStringLiteral("https://a.example"))}},
        QueryCase{"double_encoded_value_arrives_plain",
                  QStringLiteral("?url=https%253A%252F%252Fa.example%252F%253Fq%253D1%2526r%253D2"),
                  {MediaItem::url(QStringLiteral("https://a.example/?q=1&r=2"))}},
        QueryCase{"lone_percent_after_first_decoding_is_skipped",
                  QStringLiteral("?text=100%25&text=100%2525"),
                  {MediaItem::text(QStringLiteral("100%"))}},
        QueryCase{"invalid_escape_skips_only_that_value",
                  QStringLiteral("?text=%zz&text=%2&url=https://b.example"),
                  {MediaItem::url(QStringLiteral("https://b.example"))}},
        QueryCase{"invalid_utf8_after_second_decoding_is_skipped",
                  QStringLiteral("?text=%25C3%2528&text=ok"),
                  {MediaItem::text(QStringLiteral("ok"))}},
        QueryCase{
            "invalid_utf8_after_first_decoding_is_skipped", QStringLiteral("?text=%C3%28&text=%C0%AF"), {}},
        QueryCase{"utf8_is_decoded",
                  QStringLiteral("?text=%25E2%2582%25AC%20and%20%C3%BC"),
                  {MediaItem::text(QStringLiteral("€ and ü"))}},
        QueryCase{"plus_is_a_plus_sign",
                  QStringLiteral("?text=a+b%2Bc%252B"),
                  {MediaItem::text(QStringLiteral("a+b+c+"))}},
        QueryCase{"empty_and_missing_values_are_skipped",
                  QStringLiteral("?url=&text=&url&text=%2520"),
                  {MediaItem::text(QStringLiteral(" "))}},
        QueryCase{"invalid_message_keeps_the_earlier_one",
                  QStringLiteral("?message=one&message=%zz&message=&url=https://a.example"),
                  {MediaItem::url(QStringLiteral("https://a.example"), QStringLiteral("one"))}},
        QueryCase{"only_messages_give_nothing", QStringLiteral("?message=a&message=b"), {}},
        QueryCase{"names_are_exact",
                  QStringLiteral("?URL=https://a.example&Text=x&%75rl=https://b.example"),
                  {MediaItem::url(QStringLiteral("https://b.example"))}},
        QueryCase{
            "fragment_is_ignored", QStringLiteral("?text=a#text=b"), {MediaItem::text(QStringLiteral("a"))}},
        QueryCase{"question_mark_inside_the_fragment_starts_no_query", QStringLiteral("#top?text=a"), {}},
        QueryCase{
            "equals_inside_a_value", QStringLiteral("?text=a=b"), {MediaItem::text(QStringLiteral("a=b"))}},
        QueryCase{"no_query", QString(), {}}, QueryCase{"empty_query", QStringLiteral("?"), {}},
        QueryCase{"empty_items", QStringLiteral("?&&text=x&"), {MediaItem::text(QStringLiteral("x"))}},
        QueryCase{"many_items", manyTextsQuery(60), manyTexts(60)},
        QueryCase{"at_most_a_hundred_items", manyTextsQuery(150), manyTexts(ShareUrlParser::kMaxItems)},
        QueryCase{"skipped_items_do_not_count",
                  QStringLiteral("?text=&text=%zz&") + manyTextsQuery(100).mid(1), manyTexts(100)},
        QueryCase{"overlong_values_are_skipped",
                  QStringLiteral("?message=m&message=") + kTooLong + QStringLiteral("&text=") + kTooLong +
                      QStringLiteral("&url=%2568") + kTooLong.mid(1) + QStringLiteral("&text=") + kLongest +
                      QStringLiteral("&url=https://a.example"),
                  {MediaItem::text(kLongest),
                   MediaItem::url(QStringLiteral("https://a.example"), QStringLiteral("m"))}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
