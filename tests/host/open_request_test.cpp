/*
 * Checks how command line arguments become open requests. A table runs single arguments through
 * fromArgument together with a working folder, and a last test passes a whole argv through
 * fromArguments. An argument ends as a file with a cleaned absolute path, as a URL with its text
 * unchanged, or as nothing.
 */
#include "host/open_request.h"

#include <gtest/gtest.h>

using qm::host::OpenRequest;

namespace {

struct ArgumentCase {
    const char* name;
    QString argument;
    QString workingDir;
    std::optional<OpenRequest> expected;
};

class Argument : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Argument, IsAFileOrAUrl) {
    EXPECT_EQ(OpenRequest::fromArgument(GetParam().argument, GetParam().workingDir), GetParam().expected);
}

OpenRequest file(const char* path) {
    return {OpenRequest::Kind::File, QString::fromUtf8(path)};
}
// The text is not parsed or normalised, so a comparison fails if the reader re-encodes even one
// character, for example turning %2525 into %25.
OpenRequest url(const char* text) {
    return {OpenRequest::Kind::Url, QString::fromUtf8(text)};
}

// File URLs are decoded, so %20 becomes a space, and must name an absolute path on this machine.
// Relative paths need a folder: docs/../x.url in /w gives /w/x.url.
INSTANTIATE_TEST_SUITE_P(
    Cases, Argument,
    ::testing::Values(
        ArgumentCase{
            "web_address", QStringLiteral("https://a.example/x?y=%zz"), {}, url("https://a.example/x?y=%zz")},
        ArgumentCase{"share_url_kept_exactly",
                     QStringLiteral("ShareMedia-app.quillmere.dev://s?text=a%2525"),
                     {},
                     url("ShareMedia-app.quillmere.dev://s?text=a%2525")},
        ArgumentCase{"file_url", QStringLiteral("file:///tmp/a%20b.webloc"), {}, file("/tmp/a b.webloc")},
        ArgumentCase{
            "file_url_of_localhost", QStringLiteral("file://localhost/tmp/a.url"), {}, file("/tmp/a.url")},
        ArgumentCase{"file_url_of_another_host", QStringLiteral("file://nas/tmp/a.url"), {}, std::nullopt},
        ArgumentCase{"file_url_not_absolute", QStringLiteral("file:a.webloc"), QStringLiteral("/w"),
                     std::nullopt},
        ArgumentCase{"relative_path", QStringLiteral("docs/../x.url"), QStringLiteral("/w"),
                     file("/w/x.url")},
        ArgumentCase{"relative_path_without_folder", QStringLiteral("x.url"), {}, std::nullopt},
        ArgumentCase{"absolute_path", QStringLiteral("/a/./b//c.pdf"), {}, file("/a/b/c.pdf")},
        ArgumentCase{"one_letter_before_colon_is_a_path", QStringLiteral("c:x"), QStringLiteral("/w"),
                     file("/w/c:x")},
        ArgumentCase{"empty", QString(), QStringLiteral("/w"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Arguments, DropsTheProgramNameAndArgumentsThatAreNotUtf8) {
    // Kept by mistake, the program name would become the file /w/Quillmere_Dev. The byte ff cannot
    // occur in UTF-8, while c3 bc is a valid ü.
    const char* argv[] = {"Quillmere_Dev", "/a/\xff.pdf", "/a/\xc3\xbc.pdf", "https://a.example"};
    EXPECT_EQ(OpenRequest::fromArguments(4, argv, QStringLiteral("/w")),
              (QList<OpenRequest>{file("/a/ü.pdf"), url("https://a.example")}));
}

} // namespace
