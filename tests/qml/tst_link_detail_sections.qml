import QtQuick
import QtQuick.Controls
import QtTest
import Quillmere

// The hero and the body of the detail page over a stand-in view model: which buttons show, what they
// forward, and that texts from outside are drawn as they are.
TestCase {
    id: testCase
    name: "LinkDetailSections"
    width: 800
    height: 900
    visible: true
    when: windowShown

    Component {
        id: stubComponent
        QtObject {
            property int mode: LinkDetailViewModel.Link
            property string title: "<img src=\"http://127.0.0.1:9/x.png\"><b>Bold?</b>"
            property bool titleIsInvalid: false
            property string url: "https://example.org"
            property string sourceLine: "https://example.org"
            property string categoryName: "Reading"
            property bool favorite: false
            property bool isPrivate: false
            property string typeLabel: "Link"
            property string typeIcon: "link"
            property string typeBrand: ""
            property color typeColor: "#66000000"
            property string createdText: "01.12.2026 10:00"
            property string updatedText: "02.12.2026 11:00"
            property string translatedFrom: ""
            property bool hasSummary: false
            property bool showContentSection: true
            property string contentPlaceholder: "Extracting content from the link…"
            property string contentAccessText: ""
            property string processingState: "processing"
            property string processingError: ""
            property bool aiConsentGranted: true
            property bool offlineMode: false
            property string localMediaPath: ""
            property string categoryId: ""
            property var tags: [{ label: "news (3)", highlighted: true }, { label: "later", highlighted: false }]
            property var extractedUrls: []
            property bool showFileRow: false
            property string fileName: ""
            property string fileIcon: "insert_drive_file"
            property string fileInfo: ""
            property url imageSource: ""
            property bool canWrite: true
            property bool canReProcess: false
            property bool hasMenu: true
            property bool showOpenButton: true
            property string openLabel: "Open Link"
            property string openIcon: "open_in_new"
            property bool showTranslate: false
            property bool translating: false
            property bool showingTranslation: false
            property string languageChip: ""
            property bool canReadAloud: false
            property bool readerPreparing: false
            property real fontScale: 1.0
            property string log: ""
            function goBack() { log += "back," }
            function share() { log += "share," }
            function toggleFavorite() { log += "favorite," }
            function toggleTranslation() { log += "translate," }
            function showReader() { log += "reader," }
            function open() { log += "open," }
            function edit() { log += "edit," }
            function deleteLink() { log += "delete," }
            function reProcess() { log += "reprocess," }
            function openExtractedUrl(i) { log += "extracted" + i + "," }
            function showMoreMenu(x, y) { log += "menu," }
            function openContentLink(link) { log += "link," }
        }
    }

    function stubViewModel(overrides) {
        const vm = createTemporaryObject(stubComponent, testCase, overrides)
        verify(vm)
        return vm
    }

    Component {
        id: heroComponent
        DetailHero { width: 800; height: 150 }
    }
    Component {
        id: thumbnailComponent
        Rectangle {
            property alias thumb: thumbnail
            width: 360
            height: 180
            color: "#00ff00"
            LinkImageThumbnail {
                id: thumbnail
                anchors.fill: parent
                boxWidth: 360
                cornerColor: "#00ff00"
                // A red picture exactly as wide and high as the box, so it reaches every corner.
                source: "data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='360' height='180'>" +
                        "<rect width='360' height='180' fill='red'/></svg>"
            }
        }
    }

    function test_thePicturesCornersFollowTheBoxsRounding() {
        const frame = createTemporaryObject(thumbnailComponent, testCase)
        verify(frame)
        tryVerify(() => frame.thumb.background.children[0].status === Image.Ready, 5000)
        waitForRendering(frame)
        const image = grabImage(frame)
        const red = (x, y) => image.pixel(x, y).r > 0.8 && image.pixel(x, y).g < 0.3
        verify(red(180, 90), "the picture fills the box")
        for (const [x, y] of [[1, 1], [358, 1], [1, 178], [358, 178]])
            verify(!red(x, y), "corner " + x + "," + y + " is cut round")
        verify(red(14, 2), "only the corner itself is cut")
    }

    // The body as the page stacks it: the sections above the summary's pieces and those below them.
    Component {
        id: bodyComponent
        Column {
            id: stacked
            required property var viewModel
            width: 720
            DetailBody { width: stacked.width; viewModel: stacked.viewModel }
            DetailSections { width: stacked.width; viewModel: stacked.viewModel }
        }
    }

    function test_heroButtonsFollowTheRules() {
        const vm = stubViewModel({ hasMenu: false, showTranslate: false, languageChip: "DE" })
        const hero = createTemporaryObject(heroComponent, testCase, { viewModel: vm })
        verify(hero)
        verify(!findChild(hero, "moreButton").visible)
        verify(!findChild(hero, "translateButton").visible)
        verify(!findChild(hero, "readAloudButton").visible)
        const chip = findChild(hero, "languageChip")
        verify(chip.visible)
        compare(chip.labelText, "DE")
        mouseClick(findChild(hero, "backButton"))
        mouseClick(findChild(hero, "favoriteButton"))
        compare(vm.log, "back,favorite,")
    }

    function test_theMenuButtonIsNotNamedShare() {
        const vm = stubViewModel({ hasMenu: true })
        const hero = createTemporaryObject(heroComponent, testCase, { viewModel: vm })
        const more = findChild(hero, "moreButton")
        verify(more.visible)
        verify(more.semanticLabel.length > 0)
        verify(more.semanticLabel !== findChild(hero, "shareButton").semanticLabel)
    }

    function test_theMenuButtonsTooltipGoesWhenItIsPressed() {
        const vm = stubViewModel({ hasMenu: true })
        const hero = createTemporaryObject(heroComponent, testCase, { viewModel: vm })
        const more = findChild(hero, "moreButton")
        mouseMove(more, more.width / 2, more.height / 2)
        tryCompare(more.ToolTip, "visible", true)
        const opened = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"moreRequested\" }", testCase)
        opened.target = hero
        mouseClick(more)
        compare(opened.count, 1)
        // It fades out, and does not come back while the pointer stays.
        tryCompare(more.ToolTip, "visible", false, 2000, "the tooltip stays over the menu the press opened")
        wait(800)
        compare(more.ToolTip.visible, false)
        // Back once the pointer has left and come again.
        mouseMove(hero, 10, 140)
        mouseMove(more, more.width / 2, more.height / 2)
        tryCompare(more.ToolTip, "visible", true)
    }

    function test_busyTranslateIgnoresTaps() {
        const vm = stubViewModel({ showTranslate: true, translating: true })
        const hero = createTemporaryObject(heroComponent, testCase, { viewModel: vm })
        const translate = findChild(hero, "translateButton")
        verify(translate.visible)
        mouseClick(translate)
        compare(vm.log, "")
    }

    function test_bodyDrawsOutsideTextsPlainAndForwardsActions() {
        const vm = stubViewModel({})
        const body = createTemporaryObject(bodyComponent, testCase, { viewModel: vm })
        verify(body)
        const title = findChild(body, "detailTitle")
        compare(title.textFormat, Text.PlainText)
        compare(title.text, vm.title)
        compare(findChild(body, "contentPlaceholder").text, "Extracting content from the link…")
        verify(findChild(body, "editButton").visible)
        mouseClick(findChild(body, "openButton"))
        mouseClick(findChild(body, "deleteButton"))
        compare(vm.log, "open,delete,")
    }

    // Tab reaches Open, Edit and Delete, and Space presses the one it is on: the button the keys are on wears
    // the hero buttons' ring, a button focused by the mouse or not focused none.
    function test_theButtonTheKeysAreOnShowsItsFocusRing() {
        const body = createTemporaryObject(bodyComponent, testCase, { viewModel: stubViewModel({}) })
        const names = ["openButton", "editButton", "deleteButton"]
        const rings = {}
        for (const name of names) {
            const ring = findChild(findChild(body, name), "focusRing")
            verify(ring, name + " has no focus ring")
            rings[name] = ring
        }
        for (const name of names) {
            const button = findChild(body, name)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.visualFocus, name)
            for (const other of names)
                compare(rings[other].visible, other === name, name + " focused: ring of " + other)
            compare(rings[name].border.width, 2)
            verify(Qt.colorEqual(rings[name].border.color, Theme.scheme.primary))
            verify(rings[name].width > button.width, name + ": the ring lies around the button")
            body.forceActiveFocus()
            verify(!rings[name].visible, name + " without the keys")
            button.forceActiveFocus(Qt.MouseFocusReason)
            verify(button.activeFocus)
            verify(!rings[name].visible, name + " focused by the mouse")
        }
    }

    function test_viewersSeeNoEditOrDelete() {
        const vm = stubViewModel({ canWrite: false })
        const body = createTemporaryObject(bodyComponent, testCase, { viewModel: vm })
        verify(!findChild(body, "editButton").visible)
        verify(!findChild(body, "deleteButton").visible)
        verify(findChild(body, "openButton").visible)
    }

    function test_favouriteStarIsTintedWithTheTertiaryColour() {
        const plain = createTemporaryObject(heroComponent, testCase, { viewModel: stubViewModel({ favorite: false }) })
        const star = findChild(plain, "favoriteButton")
        compare(star.iconName, "star_border")
        verify(Qt.colorEqual(star.foreground, DetailStyle.overlaySlate))
        const vm = stubViewModel({ favorite: true })
        const hero = createTemporaryObject(heroComponent, testCase, { viewModel: vm })
        const filled = findChild(hero, "favoriteButton")
        compare(filled.iconName, "star")
        verify(Qt.colorEqual(filled.foreground, Theme.scheme.tertiary))
    }

    function test_heroBadgeDrawsTheBrandMarkAndShrinksTheDates() {
        const vm = stubViewModel({ typeBrand: "youtube", typeLabel: "YouTube", typeColor: "#99FF0000",
                                   createdText: "01.12.2026 10:00", updatedText: "02.12.2026 11:00" })
        const hero = createTemporaryObject(heroComponent, testCase, { viewModel: vm, width: 260 })
        const badge = findChild(hero, "typeBadge")
        verify(badge)
        const mark = findChild(badge, "typeBrandMark")
        verify(mark.active)
        compare(mark.item.kind, "youtube")
        const row = findChild(hero, "heroBadgeRow")
        verify(row.visible)
        // 16 from the left and 112 from the right leave 132 for the badge and the dates: the dates shrink.
        verify(row.width <= 260 - 16 - 112 + 0.5, "badge row " + row.width)
        const lines = findChild(hero, "timestampLines")
        verify(lines.scale < 1)
        // Files show the badge in the body, not on the hero.
        vm.mode = LinkDetailViewModel.Document
        verify(!row.visible)
    }

    function test_titleUsesTheSharedLinkIconAndTheProcessingBadge() {
        const vm = stubViewModel({ url: "https://www.youtube.com/watch?v=1", processingState: "pending",
                                   aiConsentGranted: false })
        const body = createTemporaryObject(bodyComponent, testCase, { viewModel: vm })
        const icon = findChild(body, "titleIcon")
        verify(icon)
        compare(icon.kind, "youtube")
        compare(icon.size, 40)
        const badge = findChild(body, "processingState")
        verify(badge.visible)
        compare(badge.mode, "label")
        compare(badge.facts.reason, L10n.catalog.processingPendingNeedsConsent)
        vm.processingState = "completed"
        verify(!badge.visible)
    }

    function test_sectionsStackWithoutOverlapping() {
        const vm = stubViewModel({ title: "A title long enough to wrap onto a second line in a narrow column of text",
                                   processingState: "failed", contentAccessText: "Blocked.",
                                   extractedUrls: [{ text: "example.org", icon: "link", url: "https://example.org" },
                                                   { text: "tel:+4930123456", icon: "contact_page", url: "tel:+4930123456" }] })
        const body = createTemporaryObject(bodyComponent, testCase, { viewModel: vm, width: 300 })
        const title = findChild(body, "detailTitle")
        const source = findChild(body, "sourceRow")
        tryVerify(() => title.lineCount > 1)
        verify(source.visible)
        const titleBottom = title.mapToItem(body, 0, title.height).y
        verify(source.mapToItem(body, 0, 0).y >= titleBottom, "the source line lies under the title")
        const section = findChild(body, "extractedSection")
        verify(section.visible)
        compare(findChild(body, "extractedRow").count, 2)
        const notice = findChild(body, "contentAccessNotice")
        const badge = findChild(body, "processingState")
        const noticeBottom = notice.mapToItem(body, 0, notice.height).y
        const sectionTop = section.mapToItem(body, 0, 0).y
        verify(sectionTop >= noticeBottom)
        verify(badge.mapToItem(body, 0, 0).y >= sectionTop + section.height)
        verify(findChild(body, "titleSection").height >= title.mapToItem(findChild(body, "titleSection"), 0, 0).y + title.height)
    }
}
