// The script elements of a video page, found by one pass over its text: hostile nesting costs nothing.

#include "data/remote/video/html_script_element.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace qm;

namespace {

TEST(HtmlScriptScan, DeeplyNestedPagesAreReadWithinASecond) {
    const char* openings[] = {"<div>", "<b>", "<a>", "<table><tr><td>", "<p><i>", "<span title=x>"};
    for (const char* opening : openings) {
        SCOPED_TRACE(opening);
        QByteArray page = "<html><body>";
        const QByteArray tag(opening);
        while (page.size() < 400 * 1024)
            page += tag;
        page += "<script id=\"data\">{\"a\": 1}</script></body></html>";
        QElapsedTimer timer;
        timer.start();
        const QList<HtmlScriptElement> scripts = HtmlScriptElement::allIn(page);
        const qint64 elapsed = timer.elapsed();
        ASSERT_EQ(scripts.size(), 1);
        EXPECT_EQ(scripts.first().id, QStringLiteral("data"));
        EXPECT_EQ(scripts.first().text, QStringLiteral("{\"a\": 1}"));
        EXPECT_LT(elapsed, 1000);
    }
}

TEST(HtmlScriptScan, FindsScriptsAsABrowserWould) {
    struct Case {
        const char* page;
        QList<QPair<QString, QString>> scripts; // id, text
    };
    const Case cases[] = {
        {"<html><head><SCRIPT ID='a' type=\"application/json\">{\"x\":\"</b>\"}</ScRiPt ></head>"
         "<body><script>var y = 1;</script></body></html>",
         {{"a", "{\"x\":\"</b>\"}"}, {"", "var y = 1;"}}},
        // A ">" inside a quoted value does not end the tag; a bare value does.
        {"<script data-x=\"a>b\" id=data>1</script><script id=b/>2</script>", {{"data", "1"}, {"b/", "2"}}},
        // Commented out, or the text of an element that holds only text: no script.
        {"<!-- <script id=c>3</script> --><textarea><script id=d>4</script></textarea>"
         "<title><script>5</script></title><script id=e>6</script>",
         {{"e", "6"}}},
        // "</scripts" does not end a script; the page's end does.
        {"<script id=f>a</scripts>b", {{"f", "a</scripts>b"}}},
        {"<div>a < b</div><!doctype html><?x?></div>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        QList<QPair<QString, QString>> found;
        for (const HtmlScriptElement& script : HtmlScriptElement::allIn(QByteArray(c.page)))
            found.append({script.id, script.text});
        EXPECT_EQ(found, c.scripts);
    }
}

} // namespace
