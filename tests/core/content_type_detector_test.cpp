/*
 * Checks how a content type is chosen from an optional file path, an optional stored type and an
 * optional URL, and how stored types are grouped into documents, images and file captures. Both
 * tests are tables: each row is turned into optionals by opt, passed to the code under test and
 * compared with the expected result. The detection table is arranged by precedence, so many rows
 * carry a second input that would give a different answer if the rules ran in another order.
 */
#include "core/constants/app_constants.h"
#include "core/utils/content_type_detector.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {
// A null pointer becomes an absent value, while "" becomes a present but empty string, so the
// tables can tell the two apart.
std::optional<QString> opt(const char* text) {
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}
} // namespace

// The order is stored document type, image file extension, URL, then "text". For example, a HEIC
// path with a youtu.be URL gives "image" because the file is looked at before the host, while a
// .pdf path decides nothing and leaves its row to the URL.
TEST(ContentTypeDetector, DecidesByRuleOrder) {
    struct Case {
        const char* path;
        const char* current;
        const char* url;
        const char* expected;
    };
    // An empty or absent URL falls through to "text", but a single space already counts as a URL
    // and gives "website". Podcast markers need a well-formed reference with a host:
    // "//example.com/podcast" matches, whereas "example.com/podcast" and the mailto row have no
    // authority part and stay "website". Host rules match whole labels, so notyoutube.com and
    // box.com do not pass for youtube.com and x.com.
    const Case cases[] = {
        // A stored document stays one, whatever its file or URL.
        {nullptr, "document_pdf", "https://www.youtube.com/watch?v=1", "document_pdf"},
        {"/x/a.png", "document_markdown", nullptr, "document_markdown"},
        // Image files win over URLs, in any letter case.
        {"/media/IMG_0001.HEIC", "website", "https://youtu.be/abc", "image"},
        {"/media/a.webp", nullptr, nullptr, "image"},
        {"/media/a.pdf", nullptr, "https://example.com", "website"},
        // A stored "image" without an image file is decided by its URL.
        {nullptr, "image", "https://example.com/a", "website"},
        {nullptr, "image", nullptr, "text"},
        {nullptr, nullptr, "", "text"},
        {nullptr, nullptr, " ", "website"},
        {nullptr, nullptr, "example.com/podcast", "website"},
        {nullptr, nullptr, "https://exa mple.com/podcast", "website"},
        {nullptr, nullptr, "https://example.com:80x/podcast", "website"},
        {nullptr, nullptr, "https://[::1/podcast", "website"},
        {nullptr, nullptr, "https://example.com/%zz", "website"},
        // Not a URI reference beyond the authority either: no host rule or podcast marker applies.
        {nullptr, nullptr, "https://example.com/%zz/podcast", "website"},
        {nullptr, nullptr, "https://www.youtube.com/watch?v=a b", "website"},
        {nullptr, nullptr, "https://example.com/podcast#a#b", "website"},
        {nullptr, nullptr, "https://x.com/a|b", "website"},
        {nullptr, nullptr, "https://example.com/%41/podcast?q=a:b@c/d?e#f/g?h", "podcast"},
        // Hosts.
        {nullptr, nullptr, "https://youtu.be/abc", "video_youtube"},
        {nullptr, nullptr, "https://m.youtube.com/watch?v=1", "video_youtube"},
        {nullptr, nullptr, "https://music.YouTube.com/x", "video_youtube"},
        {nullptr, nullptr, "https://www.youtube-nocookie.com/embed/1", "website"},
        {nullptr, nullptr, "https://notyoutube.com/", "website"},
        {nullptr, nullptr, "https://www.tiktok.com/@a/video/1", "video_tiktok"},
        {nullptr, nullptr, "https://x.com/a/status/1", "social_x"},
        {nullptr, nullptr, "https://mobile.x.com/a", "social_x"},
        {nullptr, nullptr, "https://twitter.com/a", "social_x"},
        {nullptr, nullptr, "https://box.com/a", "website"},
        {nullptr, nullptr, "https://m.facebook.com/a", "social_facebook"},
        {nullptr, nullptr, "https://fb.watch/abc", "social_facebook"},
        {nullptr, nullptr, "https://user:pw@www.instagram.com:443/p/1", "social_instagram"},
        // Podcasts: markers anywhere in the URL, unless a video or social host wins.
        {nullptr, nullptr, "https://example.com/shows/podcast/1", "podcast"},
        {nullptr, nullptr, "https://example.com/?feed=Podcasts", "podcast"},
        {nullptr, nullptr, "https://anchor.fm/show", "podcast"},
        {nullptr, nullptr, "https://open.spotify.com/episode/1", "podcast"},
        {nullptr, nullptr, "https://open.spotify.com/track/1", "website"},
        {nullptr, nullptr, "https://www.youtube.com/podcasts", "video_youtube"},
        {nullptr, nullptr, "//example.com/podcast", "podcast"},
        {nullptr, nullptr, "mailto:podcast@example.com", "website"},
    };
    for (const Case& c : cases) {
        // Building a std::string from a null pointer is undefined, so absent inputs are replaced
        // by a visible marker.
        SCOPED_TRACE(std::string(c.url ? c.url : "(null)") + " / " + (c.path ? c.path : "(null)"));
        EXPECT_EQ(ContentTypeDetector::detect(opt(c.path), opt(c.current), opt(c.url)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(AppConstants, SourceTypeTests) {
    struct Case {
        const char* type;
        bool document;
        bool fileCapture;
        bool image;
    };
    // File captures are the document types plus "image". Matching is exact: "Image" with a capital
    // belongs to no group, and neither do the empty and absent types.
    const Case cases[] = {
        {"document_pdf", true, true, false},
        {"document_text", true, true, false},
        {"document_markdown", true, true, false},
        {"image", false, true, true},
        {"website", false, false, false},
        {"Image", false, false, false},
        {"", false, false, false},
        {nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "(null)");
        EXPECT_EQ(AppConstants::isDocumentType(opt(c.type)), c.document);
        EXPECT_EQ(AppConstants::isFileCapture(opt(c.type)), c.fileCapture);
        EXPECT_EQ(AppConstants::isImageType(opt(c.type)), c.image);
    }
    // The position matters here as well as the membership: "image" has to come after the document
    // types in the list.
    EXPECT_EQ(AppConstants::fileCaptureTypes().last(), QStringLiteral("image"));
}
