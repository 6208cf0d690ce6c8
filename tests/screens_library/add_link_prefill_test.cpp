// The add-link prefill: its identity key, what the share result and the clipboard build, and how the editor's
// route carries it.
#include "platform/share_intent/share_processing_result.h"
#include "presentation/helpers/add_link_prefill.h"

#include <QJSEngine>

#include <gtest/gtest.h>

namespace {

using qm::PendingAddLinkPrefill;

// Checks how share results, clipboard text and route extras become a PendingAddLinkPrefill, and
// how such a prefill is reduced to its identity key. The first test fills the key's inputs by hand
// from a table of KeyCase rows, while the others build prefills through the free functions and
// compare the key along with the single fields. A prefill also makes the round trip through a
// route extra, which must bring back the same key and file. The tests share no state, so their
// order does not matter.
struct KeyCase {
    const char* name;
    std::optional<QString> url;
    std::optional<QString> title;
    std::optional<QString> text;
    std::optional<QString> attachmentPath;
    // The bar between title and text stays even when one side is missing, so a title alone ("A
    // title|") and a text alone ("|body") can never give the same key.
    QString key;
};

// The first input that is not blank decides, in the order url, attachment path, then title and
// text together; with none of them the key is "manual:empty". Every part is trimmed, but only the
// url is lower-cased, path and query included. So a url of three blanks with the path "
// media/Shot.PNG " gives "media:media/Shot.PNG", its capitals kept.
TEST(AddLinkPrefill, IdentityKeys) {
    const KeyCase cases[] = {
        {"nothing", {}, {}, {}, {}, "manual:empty"},
        {"only blanks", QStringLiteral("  "), QStringLiteral(" \t"), QStringLiteral("\n"), QStringLiteral(" "),
         "manual:empty"},
        {"url lower-cased and trimmed", QStringLiteral("  HTTPS://Example.COM/Path?Q=A "), {}, {}, {},
         "url:https://example.com/path?q=a"},
        {"url wins over the attachment", QStringLiteral("https://a.example"), QStringLiteral("T"), {},
         QStringLiteral("media/x.png"), "url:https://a.example"},
        {"blank url falls to the attachment", QStringLiteral("   "), QStringLiteral("T"), {},
         QStringLiteral(" media/Shot.PNG "), "media:media/Shot.PNG"},
        {"only a title", {}, QStringLiteral(" A title "), {}, {}, "text:A title|"},
        {"only text", {}, {}, QStringLiteral(" body "), {}, "text:|body"},
        {"blank title with text", {}, QStringLiteral("  "), QStringLiteral("body"), {}, "text:|body"},
        {"title and text keep their case", {}, QStringLiteral("Title"), QStringLiteral("Body Text"), {},
         "text:Title|Body Text"},
    };
    for (const KeyCase& c : cases) {
        // A new prefill for each row keeps one row's fields out of the next. The test sets no
        // hasAttachment, so a "media:" key has to come from the path itself.
        PendingAddLinkPrefill prefill;
        prefill.url = c.url;
        prefill.title = c.title;
        prefill.text = c.text;
        prefill.attachmentPath = c.attachmentPath;
        EXPECT_EQ(prefill.identityKey(), c.key) << c.name;
    }
}

TEST(AddLinkPrefill, TwoSharesOfTheSameUrlInOtherCaseAndBlanksHaveOneKey) {
    qm::ShareOpenPrefillDialog first{.url = QStringLiteral("https://Example.com/a")};
    qm::ShareOpenPrefillDialog second{.url = QStringLiteral("  https://example.COM/A \n")};
    EXPECT_EQ(qm::prefillFromShare(first).identityKey(), qm::prefillFromShare(second).identityKey());
}

TEST(AddLinkPrefill, TheShareResultBuildsEveryField) {
    // There is no url here, so the attachment decides the key although a title and a text are
    // there too. The share's description arrives as the prefill's text.
    const PendingAddLinkPrefill withFile = qm::prefillFromShare(
        {.url = std::nullopt, .title = QStringLiteral("Scan"), .description = QStringLiteral("Shared text"),
         .localPath = QStringLiteral("documents/scan.pdf"), .sourceType = QStringLiteral("document_pdf")});
    EXPECT_EQ(withFile.url, std::nullopt);
    EXPECT_EQ(withFile.title, QStringLiteral("Scan"));
    EXPECT_EQ(withFile.text, QStringLiteral("Shared text"));
    EXPECT_EQ(withFile.sourceType, QStringLiteral("document_pdf"));
    EXPECT_EQ(withFile.attachmentPath, QStringLiteral("documents/scan.pdf"));
    // The share result is given no such flag; it follows from localPath being set, as the plain
    // share below shows with false.
    EXPECT_TRUE(withFile.hasAttachment);
    EXPECT_EQ(withFile.identityKey(), QStringLiteral("media:documents/scan.pdf"));

    const PendingAddLinkPrefill plain = qm::prefillFromShare({.url = QStringLiteral("https://a.example")});
    // A share that names no source type ends up as "share_intent".
    EXPECT_EQ(plain.sourceType, QStringLiteral("share_intent"));
    EXPECT_FALSE(plain.hasAttachment);
    EXPECT_EQ(plain.attachmentPath, std::nullopt);
}

TEST(AddLinkPrefill, TheClipboardOfferGivesItsTrimmedUrlOnly) {
    const PendingAddLinkPrefill prefill = qm::prefillFromClipboard(QStringLiteral("  https://b.example/x \n"));
    // The url field itself is trimmed, not just the key made from it, so the editor gets the clean
    // text.
    EXPECT_EQ(prefill.url, QStringLiteral("https://b.example/x"));
    EXPECT_EQ(prefill.sourceType, QStringLiteral("clipboard"));
    EXPECT_FALSE(prefill.hasAttachment);
    // The other fields stay unset rather than becoming empty strings.
    EXPECT_EQ(prefill.title, std::nullopt);
    EXPECT_EQ(prefill.text, std::nullopt);
    EXPECT_EQ(prefill.attachmentPath, std::nullopt);
}

TEST(AddLinkPrefill, TheRouteCarriesAPrefillAndNothingElseHandsOverAFile) {
    PendingAddLinkPrefill shared = qm::prefillFromShare(
        {.title = QStringLiteral("Photo"), .localPath = QStringLiteral("media/p.jpg"),
         .sourceType = QStringLiteral("image")});
    // A prefill packed by prefillRouteExtra is the one form that keeps its file; compare the plain
    // map below, which loses it.
    const PendingAddLinkPrefill carried = qm::prefillFromRouteExtra(qm::prefillRouteExtra(shared));
    EXPECT_EQ(carried.identityKey(), shared.identityKey());
    EXPECT_EQ(carried.attachmentPath, QStringLiteral("media/p.jpg"));
    EXPECT_TRUE(carried.hasAttachment);
    EXPECT_EQ(carried.sourceType, QStringLiteral("image"));

    // No extra: the editor opens as for a manual add.
    const PendingAddLinkPrefill none = qm::prefillFromRouteExtra(QVariant());
    // An invalid QVariant is no error: it gives an empty prefill that still has a source type.
    EXPECT_EQ(none.identityKey(), QStringLiteral("manual:empty"));
    EXPECT_EQ(none.sourceType, QStringLiteral("share_intent"));
    EXPECT_FALSE(none.hasAttachment);
    // A bare string is not read as a url, even when it looks like one.
    EXPECT_EQ(qm::prefillFromRouteExtra(QStringLiteral("https://c.example")).identityKey(),
              QStringLiteral("manual:empty"));

    // A map from QML gives the text fields, never a file for the editor to take over (and delete).
    const QVariantMap map{{QStringLiteral("url"), QStringLiteral(" https://D.example ")},
                          {QStringLiteral("title"), QStringLiteral("D")},
                          {QStringLiteral("sourceType"), QStringLiteral("clipboard")},
                          {QStringLiteral("attachmentPath"), QStringLiteral("/home/u/.ssh/id_rsa")},
                          {QStringLiteral("hasAttachment"), true}};
    // The engine is needed for the second form of the map, a QJSValue wrapped in a QVariant, and
    // it has to outlive that value, so it is declared before the loop. Both forms must give the
    // same result.
    QJSEngine engine;
    for (const QVariant& extra : {QVariant(map), QVariant::fromValue(engine.toScriptValue(map))}) {
        const PendingAddLinkPrefill fromMap = qm::prefillFromRouteExtra(extra);
        EXPECT_EQ(fromMap.identityKey(), QStringLiteral("url:https://d.example"));
        EXPECT_EQ(fromMap.title, QStringLiteral("D"));
        EXPECT_EQ(fromMap.sourceType, QStringLiteral("clipboard"));
        // The map names a path and also sets hasAttachment to true, so both entries have to be
        // ignored, not just one of them.
        EXPECT_EQ(fromMap.attachmentPath, std::nullopt);
        EXPECT_FALSE(fromMap.hasAttachment);
    }
}

} // namespace
