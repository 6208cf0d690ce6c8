import QtQuick
import QtTest
import Quillmere

// The link card and its badges as the home, search and detail screens use them.
TestCase {
    id: testCase
    name: "HomeLinkCard"
    width: 640
    height: 400
    visible: true
    when: windowShown

    Component {
        id: cardComponent
        LinkCard {
            width: 600
            linkId: "l1"
            title: "A readable page"
            url: "https://www.example.org/article"
            sourceType: "web"
            createdAt: new Date(Date.now() - 3 * 86400 * 1000)
            tags: [{ id: "t1", name: "reading", linkCount: 4 }, { id: "t2", name: "longer-than-ten", linkCount: 2 }]
        }
    }

    Component {
        id: badgeComponent
        ProcessingStateBadge {}
    }

    Component {
        id: overflowComponent
        TagOverflowBadge {}
    }

    Component {
        id: typeComponent
        TypeLabelBadge {}
    }

    Component {
        id: iconComponent
        LinkIcon { size: 32 }
    }

    function visibleChild(item, name) {
        const child = findChild(item, name)
        verify(child !== null, name + " exists")
        return child
    }

    function test_compactShowsTheMetaLineAndAge() {
        const card = createTemporaryObject(cardComponent, testCase, { viewMode: 0, categoryName: "Work" })
        const line = visibleChild(card, "lineText")
        compare(line.text, "example.org · Work · reading")
        compare(line.font.family, Theme.fontFamily)
        const age = visibleChild(card, "ageText")
        compare(age.text, "3d")
        compare(age.font.letterSpacing, Theme.type.labelSmall.font.letterSpacing)
        verify(!findChild(card, "tagsLoader").active)
    }

    function test_normalShowsTheAddressAndTheSingleLineTags() {
        const card = createTemporaryObject(cardComponent, testCase, { viewMode: 1 })
        const address = visibleChild(card, "lineText")
        compare(address.text, "https://www.example.org/article")
        compare(address.font.family, Theme.monoFamily)
        compare(visibleChild(card, "ageText").font.pixelSize, LinkStyle.metaFontSize)
        verify(findChild(card, "tagsLoader").active)
        verify(!findChild(card, "bannerLoader").active)
    }

    function test_detailedDocumentHasABannerAndCountedTags() {
        const card = createTemporaryObject(cardComponent, testCase,
                                           { viewMode: 2, sourceType: "document_pdf", url: "",
                                             localMediaPath: "documents/report.pdf" })
        verify(findChild(card, "bannerLoader").active)
        tryVerify(() => findChild(card, "documentBanner") !== null)
        // A file capture shows its file name instead of an address.
        compare(visibleChild(card, "lineText").text, "report.pdf")
        const row = findChild(card, "categoryAndTags")
        verify(row.detailed)
        const labels = []
        for (let i = 0; i < row.tags.length; ++i)
            labels.push(LinkRules.tagLabel(row.tags[i].name, row.tags[i].linkCount, true))
        compare(labels, ["reading (4)", "longer-than-ten (2)"])
    }

    // A list reuses a row for another link: the detailed layout's badges follow the new link's tags, as many
    // as it has, the first one highlighted.
    function test_detailedTagsFollowTheRowAReusedCardShows() {
        const link = tags => LinkRules.row(L10n.catalog, { title: "T", url: "https://example.org/", sourceType: "web",
                                                           createdAt: new Date(), tags: tags })
        const card = createTemporaryObject(cardComponent, testCase,
                                           { viewMode: 2, listRow: link([{ id: "a", name: "alpha", linkCount: 1 },
                                                                         { id: "b", name: "beta", linkCount: 2 }]) })
        const shown = () => {
            const flow = findChild(card, "wrappingTags").item
            const labels = []
            for (let i = 0; i < flow.children.length; ++i) {
                const badge = flow.children[i]
                if (badge.objectName === "tagBadge" && badge.visible && badge.label.length > 0)
                    labels.push((badge.highlighted ? "*" : "") + badge.label)
            }
            return labels
        }
        tryVerify(() => findChild(card, "wrappingTags").item !== null)
        compare(shown(), ["*alpha (1)", "beta (2)"])
        card.listRow = link([{ id: "c", name: "gamma", linkCount: 5 }, { id: "d", name: "delta", linkCount: 3 }])
        compare(shown(), ["*gamma (5)", "delta (3)"])
        card.listRow = link([{ id: "e", name: "epsilon", linkCount: 9 }, { id: "c", name: "gamma", linkCount: 5 },
                             { id: "d", name: "delta", linkCount: 3 }])
        compare(shown(), ["*epsilon (9)", "gamma (5)", "delta (3)"])
        card.listRow = link([])
        compare(shown(), [])
    }

    function test_invalidLinksAreDrawnInTheErrorColour() {
        const card = createTemporaryObject(cardComponent, testCase,
                                           { tags: [{ id: "x", name: "Invalid-Link ", linkCount: 1 }] })
        compare(visibleChild(card, "cardTitle").color, Theme.scheme.error)
    }

    function test_titlesAreInertText() {
        const card = createTemporaryObject(cardComponent, testCase, { title: "<img src='http://127.0.0.1:9/x.png'>" })
        const title = visibleChild(card, "cardTitle")
        compare(title.textFormat, Text.PlainText)
        compare(title.text, "<img src='http://127.0.0.1:9/x.png'>")
    }

    function test_syncBlockedLine() {
        const card = createTemporaryObject(cardComponent, testCase, {})
        compare(findChild(card, "syncBlockedLine"), null, "a link that syncs has no blocked line")
        card.syncBlockedReason = ""
        compare(findChild(card, "syncBlockedLine").text, L10n.catalog.linkSyncBlockedPolicy)
        card.syncBlockedReason = "Blocked by host"
        compare(findChild(card, "syncBlockedLine").text, "Blocked by host")
    }

    function test_privateFileCaptureLabels() {
        const card = createTemporaryObject(cardComponent, testCase,
                                           { isPrivate: true, sourceType: "image", url: "",
                                             localMediaPath: "media/p.png", title: "Scan" })
        compare(card.Accessible.name, "Scan. " + L10n.catalog.privateNotSentToAi)
        const key = visibleChild(card, "privateKey")
        verify(key.visible)
        compare(key.label, L10n.catalog.privateNotSentToAi)
    }

    function test_tapAndLongPress() {
        const card = createTemporaryObject(cardComponent, testCase, { longPressEnabled: true })
        let taps = 0
        let pressedAt = null
        card.clicked.connect(() => ++taps)
        card.longPressed.connect(position => pressedAt = position)
        mouseClick(card, 40, 20)
        compare(taps, 1)
        mousePress(card, 50, 20)
        tryVerify(() => pressedAt !== null, 2000)
        mouseRelease(card, 50, 20)
        const expected = card.mapToGlobal(50, 20)
        compare(pressedAt.x, expected.x)
        compare(pressedAt.y, expected.y)
    }

    function test_noLongPressWithoutTheAction() {
        const card = createTemporaryObject(cardComponent, testCase, { longPressEnabled: false })
        let longPresses = 0
        card.longPressed.connect(() => ++longPresses)
        mousePress(card, 50, 20)
        wait(700)
        mouseRelease(card, 50, 20)
        compare(longPresses, 0)
    }

    function test_processingBadge() {
        const badge = createTemporaryObject(badgeComponent, testCase,
                                            { processingState: "pending", consentGranted: true, offline: true })
        verify(badge.shown)
        compare(findChild(badge, "processingReason").text, "Needs a connection")
        compare(badge.Accessible.name, "Pending backend processing. Needs a connection")
        compare(findChild(badge, "processingDot").color, Theme.scheme.tertiary)
        badge.processingState = "completed"
        verify(!badge.shown)
        compare(badge.implicitWidth, 0)
        badge.processingState = "pending_reprocess"
        badge.mode = "label"
        compare(badge.shownState, "processing")
        verify(findChild(badge, "processingLabelBox").visible)
    }

    function test_overflowBadge() {
        const badge = createTemporaryObject(overflowComponent, testCase, { count: 3 })
        compare(badge.Accessible.name, "3 more tags")
    }

    function test_typeBadgeOfYoutubeIsRed() {
        const badge = createTemporaryObject(typeComponent, testCase,
                                            { sourceType: "web", url: "https://m.youtube.com/watch?v=1" })
        compare(badge.kind, "youtube")
        compare(findChild(badge, "typeLabel").color, LinkStyle.youtubeRed)
    }

    function test_iconsByKind() {
        const icon = createTemporaryObject(iconComponent, testCase,
                                           { url: "", title: "", sourceType: "text" })
        compare(icon.kind, "letter")
        compare(findChild(icon, "letter").text, "?")
        icon.url = "https://www.example.org"
        compare(icon.kind, "favicon")
        // A private link never asks the favicon service.
        icon.isPrivate = true
        compare(icon.kind, "letter")
        compare(findChild(icon, "iconPicture").source.toString(), "")
        compare(findChild(icon, "letter").text, "E")
        icon.categoryId = "c1"
        compare(icon.color, Theme.appColors.accentSurface)
        icon.sourceType = "document_pdf"
        compare(icon.kind, "document")
        compare(icon.color, Theme.scheme.secondaryContainer)
        compare(icon.Accessible.name, "PDF")
        verify(findChild(icon, "iconGlyph").visible)
        verify(!findChild(icon, "letter").visible)
    }
}
