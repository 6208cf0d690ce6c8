/*
 * Checks how the link file reader turns what is opened into a media item. urlLine is tried on bare
 * text, mediaItemFor on real files under the test's temporary root and on addresses. There are
 * three outcomes: a URL item for a web address or a link file that holds one, a file item for
 * other readable files, and nothing for what cannot be handed over. A link file without a usable
 * address thus falls back to a file item instead of being dropped.
 */
#include "host/link_file_reader.h"

#include "host_test_helpers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

using qm::host::LinkFileReader;
using qm::host::MediaItem;

namespace {

// `name` becomes part of the test's name, so it may hold only letters, digits and underscores and
// must be unique within the table.
struct LineCase {
    const char* name;
    QString text;
    std::optional<QString> address;
};

class UrlLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(UrlLine, FindsTheFirstWebAddressLine) {
    EXPECT_EQ(LinkFileReader::urlLine(GetParam().text), GetParam().address);
}

const QString kAddress = QStringLiteral("https://example.com/a?b=1");

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlLine,
    ::testing::Values(
        LineCase{"shortcut_file", QStringLiteral("[InternetShortcut]\r\nURL=https://example.com/a?b=1\r\n"),
                 kAddress},
        LineCase{"blanks_and_key_case", QStringLiteral("  \tuRl= https://example.com/a?b=1 \t"), kAddress},
        LineCase{"other_scheme_then_web", QStringLiteral("url=ftp://x\nURL=https://example.com/a?b=1"),
                 kAddress},
        LineCase{"scheme_only_lower_case", QStringLiteral("URL=HTTPS://example.com"), std::nullopt},
        LineCase{"mail_address", QStringLiteral("URL=mailto:a@example.com"), std::nullopt},
        LineCase{"blank_before_equals", QStringLiteral("URL =https://example.com"), std::nullopt},
        LineCase{"longer_key", QStringLiteral("BASEURL=https://example.com"), std::nullopt},
        LineCase{"empty_value", QStringLiteral("URL="), std::nullopt},
        LineCase{"http", QStringLiteral("URL=http://example.com"), QStringLiteral("http://example.com")},
        LineCase{"vertical_tab", QStringLiteral("x\vURL=https://example.com/a?b=1"), kAddress},
        LineCase{"form_feed", QStringLiteral("x\fURL=https://example.com/a?b=1"), kAddress},
        LineCase{"next_line",
                 QStringLiteral("x") + QChar(0x85) + QStringLiteral("URL=https://example.com/a?b=1"),
                 kAddress},
        LineCase{"line_separator",
                 QStringLiteral("x") + QChar(0x2028) + QStringLiteral("URL=https://example.com/a?b=1"),
                 kAddress},
        LineCase{"paragraph_separator",
                 QStringLiteral("x") + QChar(0x2029) + QStringLiteral("URL=https://example.com/a?b=1"),
                 kAddress},
        LineCase{"no_lines", QString(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// An XML declaration has to be the very first thing in a document, so the raw string opens right
// before it.
const QByteArray kXmlWebloc = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>URL</key><string>https://example.com/page?x=1</string></dict></plist>
)";
// Expected to give the same address as the XML form.
const QByteArray kBinaryWebloc =
    QByteArray::fromHex("62706c6973743030d101025355524c5f101c68747470733a2f2f6578616d706c652e636f6d2f70616765"
                        "3f783d31080b0f00000000"
                        "0000010100000000000000030000000000000000000000000000002e");

struct FileCase {
    const char* name;
    QString fileName;
    QByteArray contents;
    bool expectUrl; // else the file itself
};

class LinkFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(LinkFile, GivesTheAddressInsideOrTheFileItself) {
    const QString path = qmtest::writeTestFile(GetParam().fileName, GetParam().contents);
    const std::optional<MediaItem> item = LinkFileReader::mediaItemFor(QUrl::fromLocalFile(path));
    // The address is fixed, so contents marked expectUrl must hold exactly this one.
    const MediaItem expected = GetParam().expectUrl
                                   ? MediaItem::url(QStringLiteral("https://example.com/page?x=1"))
                                   : MediaItem::file(path);
    EXPECT_EQ(item, expected);
}

// The padding goes into an XML comment, so the address stays in place and size alone separates
// this file from the accepted one.
QByteArray oversizedWebloc() {
    QByteArray data = kXmlWebloc;
    data.replace("</plist>", "<!-- " + QByteArray(LinkFileReader::kMaxLinkFileSize, 'x') + " --></plist>");
    return data;
}

// The extension, in small letters or capitals, decides whether the contents are searched: the good
// XML in l.txt stays a file. Unusable contents give the file item too, be it a webloc cut to 60
// bytes, an array instead of a dictionary, or a shortcut whose good address line is followed by
// bytes that are not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFile,
    ::testing::Values(
        FileCase{"xml_webloc", QStringLiteral("a.webloc"), kXmlWebloc, true},
        FileCase{"binary_webloc", QStringLiteral("b.webloc"), kBinaryWebloc, true},
        FileCase{"webloc_extension_in_capitals", QStringLiteral("c.WEBLOC"), kBinaryWebloc, true},
        FileCase{"truncated_binary_webloc", QStringLiteral("d.webloc"), kBinaryWebloc.left(60), false},
        FileCase{"webloc_not_a_dictionary", QStringLiteral("e.webloc"),
                 "<plist><array><string>https://example.com/page?x=1</string></array></plist>", false},
        FileCase{"webloc_with_mail_address", QStringLiteral("f.webloc"),
                 "<plist><dict><key>URL</key><string>mailto:a@example.com</string></dict></plist>", false},
        FileCase{"webloc_url_not_a_string", QStringLiteral("g.webloc"),
                 "<plist><dict><key>URL</key><integer>1</integer></dict></plist>", false},
        FileCase{"oversized_webloc", QStringLiteral("h.webloc"), oversizedWebloc(), false},
        FileCase{"shortcut_in_capitals_with_blanks", QStringLiteral("i.URL"),
                 "[InternetShortcut]\r\n   URL= https://example.com/page?x=1\r\n", true},
        FileCase{"shortcut_not_utf8", QStringLiteral("j.url"), "URL=https://example.com/page?x=1\n\xff\xfe",
                 false},
        FileCase{"shortcut_without_address", QStringLiteral("k.url"), "[InternetShortcut]\nIconIndex=0\n",
                 false},
        FileCase{"webloc_content_in_a_text_file", QStringLiteral("l.txt"), kXmlWebloc, false},
        FileCase{"empty_file", QStringLiteral("m.pdf"), QByteArray(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Query and fragment survive unchanged; an ftp address is neither a web address nor a file, so it
// gives nothing.
TEST(LinkFile, WebAddressesBecomeUrlItems) {
    EXPECT_EQ(LinkFileReader::mediaItemFor(QUrl(QStringLiteral("https://example.com/x?y=1#z"))),
              MediaItem::url(QStringLiteral("https://example.com/x?y=1#z")));
    EXPECT_EQ(LinkFileReader::mediaItemFor(QUrl(QStringLiteral("ftp://example.com/x"))), std::nullopt);
}

TEST(LinkFile, FileUrlOfAnotherHostNamesNoLocalFile) {
    const QString path = qmtest::writeTestFile(QStringLiteral("here.pdf"), "x");
    QUrl url = QUrl::fromLocalFile(path);
    url.setHost(QStringLiteral("localhost"));
    // The host "localhost" counts as this machine, like an empty host.
    EXPECT_EQ(LinkFileReader::mediaItemFor(url), MediaItem::file(path));
    url.setHost(QStringLiteral("nas.example"));
    EXPECT_EQ(LinkFileReader::mediaItemFor(url), std::nullopt);

    // "file://tmp/rest" read as the path "//tmp/rest" would open the local "/tmp/rest".
    const qsizetype split = path.indexOf(u'/', 1);
    // For "/tmp/x/files/here.pdf" split is 4, so the host becomes "tmp" and the path
    // "/x/files/here.pdf". Without a second slash it would be -1.
    ASSERT_GT(split, 1);
    QUrl lookalike;
    lookalike.setScheme(QStringLiteral("file"));
    lookalike.setHost(path.mid(1, split - 1));
    lookalike.setPath(path.mid(split));
    ASSERT_EQ(lookalike.host(), path.mid(1, split - 1)) << "the first folder must be a lower-case host name";
    // The file exists at the joined path, so getting nothing shows that the host was respected,
    // not that the file was missing.
    EXPECT_EQ(LinkFileReader::mediaItemFor(lookalike), std::nullopt);
}

TEST(LinkFile, OnlyReadableRegularFilesAreHandedOver) {
    const QString folder = qmtest::tempRoot() + QStringLiteral("/folder.webloc");
    QDir().mkpath(folder);
    // The folder is named like a link file, yet it gives nothing, not even a file item.
    EXPECT_EQ(LinkFileReader::mediaItemFor(QUrl::fromLocalFile(folder)), std::nullopt);
    EXPECT_EQ(LinkFileReader::mediaItemFor(QUrl::fromLocalFile(folder + QStringLiteral("/missing.pdf"))),
              std::nullopt);

    const QString target = qmtest::writeTestFile(QStringLiteral("target.pdf"), "x");
    const QString link = qmtest::tempRoot() + QStringLiteral("/files/link.pdf");
    ASSERT_TRUE(QFile::link(target, link));
    // A symbolic link to a regular file is accepted and keeps its own path, not the target's.
    EXPECT_EQ(LinkFileReader::mediaItemFor(QUrl::fromLocalFile(link)), MediaItem::file(link));

    if (::geteuid() != 0) { // the superuser reads everything
        const QString locked = qmtest::writeTestFile(QStringLiteral("locked.pdf"), "x");
        QFile::setPermissions(locked, QFile::WriteOwner);
        EXPECT_EQ(LinkFileReader::mediaItemFor(QUrl::fromLocalFile(locked)), std::nullopt);
    }
}

} // namespace
