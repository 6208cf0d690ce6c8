/*
 * Runs a table of shared records through qm::ShareDataParser::parse and compares the variant it
 * returns, which holds either parsed data or a skip reason. Each ParseCase row carries both the
 * input fields and the expected output. ParserTable supplies the row and quiets the console log,
 * and the single test body copies the input into a SharedMediaRecord, parses it and branches on
 * whether a skip is expected. A separate test checks the text of the raw dump. The parser is
 * called without an object, so rows share no parser state and their order doesn't matter.
 */
#include "platform/share_intent/share_data_parser.h"

#include "core/utils/app_logger.h"

#include <gtest/gtest.h>

namespace {

using qm::ParsedShareData;
using qm::ParseSkipReason;
using qm::SharedContentType;
using qm::SharedMediaRecord;
using Type = SharedMediaRecord::Type;

// One row, filled by position, so the order of the fields matters: a new field put in the middle
// would shift the values in the rows below. A row that expects a skip may stop after the reason,
// and the remaining optionals then start out empty. A row that expects data passes {} for the skip
// and must name a kind, because the test dereferences it.
struct ParseCase {
    const char* name;
    // The record type steers the parse as much as the content does: "javascript:alert(1)" is
    // skipped as a url record but kept as plain text in a text record.
    Type type;
    // Holds whatever was shared, not just a file path: for text and url records it is the text or
    // address itself.
    QString path;
    // A message that isn't blank becomes the title, as "Caption" does for an image, while one of
    // three spaces gives no title. It also changes the skip reason of a blank url record: without
    // a message the reason is empty, with "hi" it is unsupported.
    std::optional<QString> message;
    // Can decide the kind where the file name can't: "/home/u/blob" has no extension, yet counts
    // as a PDF through application/pdf.
    std::optional<QString> mime;
    // Expected: a kind, or a skip reason.
    std::optional<SharedContentType> kind;
    // When set, only the reason is compared and the expectations below are not looked at.
    std::optional<ParseSkipReason> skip;
    std::optional<QString> url;
    std::optional<QString> title;
    // Set only in the rows of kind text, where it holds the whole text even when the title is cut
    // short.
    std::optional<QString> description;
    // Set only for images and documents. A text that merely looks like a path, such as
    // "/home/u/secret.pdf", must leave it empty, so that shared text can't name a local file.
    std::optional<QString> filePath;
};

// These two stand for an absent value in the rows. An absent optional is not equal to one that
// holds an empty string, so a parser that returned an empty title instead of none would fail.
const std::optional<SharedContentType> kNoKind;
const std::optional<QString> kNone;

// GoogleTest builds a new fixture for each row, so SetUp and TearDown run around every single
// case.
class ParserTable : public ::testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override {
        // The writer is set on the class and not on an object, so it outlives this fixture. That
        // is why TearDown has to take it out again, or later tests in the same program would lose
        // their console output too.
        qm::AppLogger::setConsoleWriter([](const QString&) {});
    }
    void TearDown() override { qm::AppLogger::setConsoleWriter(nullptr); }
};

// Checks one row. The row's name is added to each message because the registered test name holds
// only an index.
TEST_P(ParserTable, Parses) {
    const ParseCase& c = GetParam();
    SharedMediaRecord record;
    record.type = c.type;
    record.path = c.path;
    record.message = c.message;
    record.mimeType = c.mime;
    const qm::ParseResult result = qm::ShareDataParser::parse(record);
    // A skip row ends here, since there is no parsed data to compare.
    if (c.skip) {
        // ASSERT leaves the test on a mismatch. With EXPECT the std::get below would still run and
        // throw std::bad_variant_access when the parser returned data instead of a skip.
        ASSERT_TRUE(std::holds_alternative<qm::ParseSkipped>(result)) << c.name;
        EXPECT_EQ(std::get<qm::ParseSkipped>(result).reason, *c.skip) << c.name;
        return;
    }
    ASSERT_TRUE(std::holds_alternative<ParsedShareData>(result)) << c.name;
    const auto& data = std::get<ParsedShareData>(result);
    // Relies on the rule that a row without a skip reason names a kind, as dereferencing an empty
    // optional is undefined.
    EXPECT_EQ(data.contentType, *c.kind) << c.name;
    // The comparisons from here on are between optionals, so an unexpected value fails just as a
    // missing one does.
    EXPECT_EQ(data.url, c.url) << c.name;
    EXPECT_EQ(data.title, c.title) << c.name;
    EXPECT_EQ(data.description, c.description) << c.name;
    EXPECT_EQ(data.filePath, c.filePath) << c.name;
}

// One character over the title limit. The expected title is 119 letters plus the ellipsis, which
// makes 120 in all, so the ellipsis counts towards the limit. The description keeps all 121
// letters.
const QString k121 = QString(121, QLatin1Char('a'));
// Exactly at the limit, so the title stays whole and gets no ellipsis. Together with the string
// above it pins the boundary from both sides.
const QString k120 = QString(120, QLatin1Char('b'));

// Registers each row as its own test, named by position: the first is
// Records/ParserTable.Parses/case0. GoogleTest doesn't accept blanks or punctuation in such names,
// which rules out the readable row names, and a row inserted in the middle renumbers those after
// it. Several rows pin precedence: a web address inside a file path wins over the .pdf ending, and
// "youtube.com" anywhere in an address, even in its query, makes a video link. Others pin
// trimming: "  notes.pdf " loses its blanks, but an image path keeps them.
INSTANTIATE_TEST_SUITE_P(
    Records, ParserTable,
    ::testing::Values(
        ParseCase{"words around a URL",
                  Type::text,
                  "read this https://example.com/a and that",
                  kNone,
                  kNone,
                  SharedContentType::url,
                  {},
                  "https://example.com/a",
                  "read this and that",
                  kNone,
                  kNone},
        ParseCase{"only a URL",
                  Type::text,
                  "https://example.com",
                  kNone,
                  kNone,
                  SharedContentType::url,
                  {},
                  "https://example.com",
                  kNone,
                  kNone,
                  kNone},
        ParseCase{"several URLs: the first wins",
                  Type::text,
                  "https://a.example/1 https://b.example/2",
                  kNone,
                  kNone,
                  SharedContentType::url,
                  {},
                  "https://a.example/1",
                  "https://b.example/2",
                  kNone,
                  kNone},
        ParseCase{"URL in parentheses",
                  Type::text,
                  "(see https://example.com/x)",
                  kNone,
                  kNone,
                  SharedContentType::url,
                  {},
                  "https://example.com/x",
                  "(see )",
                  kNone,
                  kNone},
        ParseCase{"balanced parentheses stay",
                  Type::url,
                  "https://en.wikipedia.org/wiki/Qt_(software)",
                  kNone,
                  kNone,
                  SharedContentType::url,
                  {},
                  "https://en.wikipedia.org/wiki/Qt_(software)",
                  kNone,
                  kNone,
                  kNone},
        ParseCase{"URL in angle brackets",
                  Type::url,
                  "<https://example.com/y>",
                  kNone,
                  kNone,
                  SharedContentType::url,
                  {},
                  "https://example.com/y",
                  "<>",
                  kNone,
                  kNone},
        ParseCase{"closing square bracket",
                  Type::text,
                  "[https://example.com/z]",
                  kNone,
                  kNone,
                  SharedContentType::url,
                  {},
                  "https://example.com/z",
                  "[]",
                  kNone,
                  kNone},
        ParseCase{"IDN host",
                  Type::url,
                  "https://bücher.example/straße",
                  kNone,
                  kNone,
                  SharedContentType::url,
                  {},
                  "https://bücher.example/straße",
                  kNone,
                  kNone,
                  kNone},
        ParseCase{"scheme in capitals",
                  Type::url,
                  "HTTPS://EXAMPLE.COM/Page",
                  QString("Title"),
                  kNone,
                  SharedContentType::url,
                  {},
                  "HTTPS://EXAMPLE.COM/Page",
                  "Title",
                  kNone,
                  kNone},
        ParseCase{"javascript URL record dropped", Type::url, "javascript:alert(1)", kNone, kNone, kNoKind,
                  ParseSkipReason::unsupported},
        ParseCase{"file URL record dropped", Type::url, "file:///etc/passwd", kNone, kNone, kNoKind,
                  ParseSkipReason::unsupported},
        ParseCase{"javascript in a text stays text",
                  Type::text,
                  "javascript:alert(1)",
                  kNone,
                  kNone,
                  SharedContentType::text,
                  {},
                  kNone,
                  "javascript:alert(1)",
                  "javascript:alert(1)",
                  kNone},
        ParseCase{"file URL in a text names no file",
                  Type::text,
                  "file:///home/u/report.pdf",
                  kNone,
                  kNone,
                  SharedContentType::text,
                  {},
                  kNone,
                  "file:///home/u/report.pdf",
                  "file:///home/u/report.pdf",
                  kNone},
        ParseCase{"text ending .pdf is text",
                  Type::text,
                  "/home/u/secret.pdf",
                  kNone,
                  QString("text/plain"),
                  SharedContentType::text,
                  {},
                  kNone,
                  "/home/u/secret.pdf",
                  "/home/u/secret.pdf",
                  kNone},
        ParseCase{"URL record ending .pdf is text",
                  Type::url,
                  "  notes.pdf ",
                  kNone,
                  kNone,
                  SharedContentType::text,
                  {},
                  kNone,
                  "notes.pdf",
                  "notes.pdf",
                  kNone},
        ParseCase{"PDF file in capitals",
                  Type::file,
                  "/home/u/Report.PDF",
                  kNone,
                  kNone,
                  SharedContentType::documentPdf,
                  {},
                  kNone,
                  "Report.PDF",
                  kNone,
                  "/home/u/Report.PDF"},
        ParseCase{"file path with a URL is a link",
                  Type::file,
                  "/tmp/https://example.com/a.pdf",
                  kNone,
                  kNone,
                  SharedContentType::url,
                  {},
                  "https://example.com/a.pdf",
                  "/tmp/",
                  kNone,
                  kNone},
        ParseCase{"PDF by MIME type",
                  Type::file,
                  "/home/u/blob",
                  kNone,
                  QString("application/pdf"),
                  SharedContentType::documentPdf,
                  {},
                  kNone,
                  "blob",
                  kNone,
                  "/home/u/blob"},
        ParseCase{"markdown file",
                  Type::file,
                  "/home/u/n.markdown",
                  kNone,
                  kNone,
                  SharedContentType::documentMarkdown,
                  {},
                  kNone,
                  "n.markdown",
                  kNone,
                  "/home/u/n.markdown"},
        ParseCase{"path with spaces and non-ASCII",
                  Type::file,
                  "/home/u/Mes Documents/résumé été.pdf",
                  kNone,
                  kNone,
                  SharedContentType::documentPdf,
                  {},
                  kNone,
                  "résumé été.pdf",
                  kNone,
                  "/home/u/Mes Documents/résumé été.pdf"},
        ParseCase{"dropped PNG is an image",
                  Type::file,
                  "/home/u/Bilder/Screenshot 1.png",
                  kNone,
                  kNone,
                  SharedContentType::image,
                  {},
                  kNone,
                  kNone,
                  kNone,
                  "/home/u/Bilder/Screenshot 1.png"},
        ParseCase{"other file is text of its path",
                  Type::file,
                  "/home/u/archive.zip",
                  kNone,
                  kNone,
                  SharedContentType::text,
                  {},
                  kNone,
                  "/home/u/archive.zip",
                  "/home/u/archive.zip",
                  kNone},
        ParseCase{"image keeps blanks, blank message no title",
                  Type::image,
                  " /p/a.jpg ",
                  QString("   "),
                  kNone,
                  SharedContentType::image,
                  {},
                  kNone,
                  kNone,
                  kNone,
                  " /p/a.jpg "},
        ParseCase{"image with message",
                  Type::image,
                  "/p/a.jpg",
                  QString("Caption"),
                  kNone,
                  SharedContentType::image,
                  {},
                  kNone,
                  "Caption",
                  kNone,
                  "/p/a.jpg"},
        ParseCase{"video without URL skipped", Type::video, "/p/clip.mov", kNone, kNone, kNoKind,
                  ParseSkipReason::unsupported},
        ParseCase{"video with any web URL",
                  Type::video,
                  "https://example.com/v",
                  kNone,
                  kNone,
                  SharedContentType::videoLink,
                  {},
                  "https://example.com/v",
                  kNone,
                  kNone,
                  kNone},
        ParseCase{"YouTube in a query",
                  Type::url,
                  "https://example.com/?next=youtube.com",
                  kNone,
                  kNone,
                  SharedContentType::videoLink,
                  {},
                  "https://example.com/?next=youtube.com",
                  kNone,
                  kNone,
                  kNone},
        ParseCase{"empty URL record", Type::url, "", kNone, kNone, kNoKind, ParseSkipReason::empty},
        ParseCase{"blank URL record", Type::url, "   ", kNone, kNone, kNoKind, ParseSkipReason::empty},
        ParseCase{"blank URL record with message", Type::url, "  ", QString("hi"), kNone, kNoKind,
                  ParseSkipReason::unsupported},
        ParseCase{"blank text record", Type::text, " \n\t ", kNone, kNone, kNoKind, ParseSkipReason::empty},
        ParseCase{"empty file record", Type::file, "", kNone, kNone, kNoKind, ParseSkipReason::empty},
        ParseCase{"title of 121 characters",
                  Type::text,
                  k121,
                  kNone,
                  kNone,
                  SharedContentType::text,
                  {},
                  kNone,
                  QString(119, QLatin1Char('a')) + QStringLiteral("…"),
                  k121,
                  kNone},
        ParseCase{"title of 120 characters",
                  Type::text,
                  k120,
                  kNone,
                  kNone,
                  SharedContentType::text,
                  {},
                  kNone,
                  k120,
                  k120,
                  kNone}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return "case" + std::to_string(info.index); });

// Leaves the MIME type, message and thumbnail unset, and the dump must still have a line for each
// with the word null, so that the set of lines doesn't depend on the record.
TEST(ShareDataParser, RawDumpWritesNullForAbsentFields) {
    SharedMediaRecord record;
    record.type = Type::url;
    record.path = QStringLiteral("https://example.com");
    record.duration = 12;
    // Compares the whole string, which fixes the header, the order of the lines and the lack of a
    // line break after the duration. The adjacent literals are joined into one.
    EXPECT_EQ(qm::ShareDataParser::buildRawDump(record),
              QStringLiteral("--- Share Intent Raw Data ---\ntype: url\npath: https://example.com\nmimeType: "
                             "null\nmessage: null\nthumbnail: null\nduration: 12"));
}

} // namespace
