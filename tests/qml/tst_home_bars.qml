import QtQuick
import QtTest
import Quillmere
import QuillmereTest

// The home screen's app bar, search field, filter chips and workspace footer, found by objectName.
TestCase {
    id: testCase
    name: "HomeBars"
    width: 900
    height: 600
    visible: true
    when: windowShown

    Component {
        id: appBarComponent
        HomeAppBar { width: 900 }
    }

    Component {
        id: searchComponent
        InlineSearchBar { width: 600; height: implicitHeight }
    }

    Component {
        id: footerComponent
        WorkspaceListFooter { panelWidth: 600 }
    }

    // Stands in for the view model's filter bar: records what the chips ask for.
    Component {
        id: filtersComponent
        QtObject {
            property bool allSelected: true
            property bool favoritesSelected: false
            property bool privateSelected: false
            property bool filesSelected: false
            property var categoryChips: [{ id: "c1", label: "Reading (4)", selected: false }]
            property string tagChipLabel: "Tags"
            property bool tagSelected: false
            property var calls: []
            function selectAll() { calls.push("all"); calls = calls }
            function toggleFavorites() { calls.push("favorites"); calls = calls }
            function togglePrivate() { calls.push("private"); calls = calls }
            function toggleFiles() { calls.push("files"); calls = calls }
            function toggleCategory(id) { calls.push("category:" + id); calls = calls }
        }
    }

    HomeHarness { id: harness }

    function cleanup() {
        harness.setLanguage("en")
    }

    Component {
        id: onboardingComponent
        HomeShareEmptyState { width: 360; height: 640 }
    }

    Component {
        id: filterBarComponent
        LinkFilterBar { width: 900 }
    }

    function test_appBarShowsCountDotAndBack() {
        const bar = createTemporaryObject(appBarComponent, testCase, { linkCount: 0 })
        compare(findChild(bar, "homeLinkCountText").text, "0")
        bar.linkCount = 1234
        compare(findChild(bar, "homeLinkCountText").text, "1234")
        verify(!findChild(bar, "homeBackButton").visible)
        verify(!findChild(findChild(bar, "homeFilterButton"), "filterDot").visible)
        bar.filtersChanged = true
        verify(findChild(findChild(bar, "homeFilterButton"), "filterDot").visible)
        bar.showBack = true
        verify(findChild(bar, "homeBackButton").visible)
        let back = 0
        bar.backRequested.connect(() => ++back)
        mouseClick(findChild(bar, "homeBackButton"))
        compare(back, 1)
        // Offline until a value says otherwise.
        const dot = findChild(bar, "connectivityIndicator")
        compare(dot.color, Theme.appColors.inactive)
        bar.online = true
        compare(dot.color, Theme.appColors.success)
    }

    function test_appBarButtonsSignal() {
        const bar = createTemporaryObject(appBarComponent, testCase, {})
        let filter = 0, search = 0
        bar.filterRequested.connect(() => ++filter)
        bar.searchRequested.connect(() => ++search)
        mouseClick(findChild(bar, "homeFilterButton"))
        mouseClick(findChild(bar, "homeSearchButton"))
        compare(filter, 1)
        compare(search, 1)
    }

    function test_searchFieldTakesAtMost200AndClears() {
        const bar = createTemporaryObject(searchComponent, testCase, { open: true })
        const field = findChild(bar, "homeSearchField")
        compare(field.maximumLength, 200)
        verify(!findChild(bar, "homeSearchClear").visible)
        let last = null
        bar.edited.connect(text => last = text)
        field.forceActiveFocus()
        keyClick(Qt.Key_A)
        compare(last, "a")
        const clear = findChild(bar, "homeSearchClear")
        verify(clear.visible)
        mouseClick(clear)
        compare(last, "")
        compare(field.text, "")
        verify(field.activeFocus)
    }

    function test_filterChipsForwardTheirTaps() {
        const filters = createTemporaryObject(filtersComponent, testCase)
        const bar = createTemporaryObject(filterBarComponent, testCase, { filters: filters })
        waitForRendering(bar)
        const all = findChild(bar, "chip_all")
        verify(all !== null)
        verify(all.selected)
        mouseClick(findChild(bar, "chip_favorites"))
        mouseClick(findChild(bar, "chip_private"))
        mouseClick(findChild(bar, "chip_category_c1"))
        compare(filters.calls, ["favorites", "private", "category:c1"])
        // The private chip's key is drawn in the error colour while it is not selected.
        compare(findChild(bar, "chip_private").iconColor, Theme.scheme.error)
        let cloud = 0
        bar.tagCloudRequested.connect(() => ++cloud)
        mouseClick(findChild(bar, "chip_tags"))
        compare(cloud, 1)
    }

    function test_footerIsHiddenForTheGuest() {
        const footer = createTemporaryObject(footerComponent, testCase,
                                             { guest: true, label: "My Links", team: false })
        compare(footer.height, 0)
        footer.guest = false
        verify(footer.height > 0)
        compare(findChild(footer, "footerLabel").text, "My Links")
        compare(findChild(footer, "footerIcon").iconName, "user")
        footer.team = true
        compare(findChild(footer, "footerIcon").iconName, "users")
        let switched = 0
        footer.switchRequested.connect(() => ++switched)
        mouseClick(findChild(footer, "footerSwitch"))
        compare(switched, 1)
    }

    function test_onboardingHelpLinkWrapsInsteadOfBeingCut() {
        const panel = createTemporaryObject(onboardingComponent, testCase)
        const help = findChild(panel, "ftueHelp")
        const label = findChild(panel, "ftueHelpText")
        // A translation longer than the panel is wide, as the German one is.
        help.text = "So funktioniert es mit Instagram, TikTok und anderen Apps – und mit allen Programmen deines Rechners"
        waitForRendering(panel)
        verify(help.width <= findChild(panel, "ftuePaste").width + 1)
        verify(!label.truncated)
        verify(label.lineCount > 1)
        verify(help.height >= label.contentHeight)
    }

    function test_onboardingSpeaksOfTheAccountOnlyToTheGuestAndOfThisDesktopsWaysIn() {
        const member = createTemporaryObject(onboardingComponent, testCase, { guest: false })
        verify(!findChild(member, "ftueTrust").visible, "a signed-in user, in a team too, has an account")
        const guest = createTemporaryObject(onboardingComponent, testCase, { guest: true })
        verify(findChild(guest, "ftueTrust").visible)
        const steps = [1, 2, 3, 4].map(n => findChild(guest, "ftueStep" + n).text)
        compare(steps, [L10n.catalog.homeShareFtueStepDrop, L10n.catalog.homeShareFtueStepLinkFile,
                        L10n.catalog.homeShareFtueStepSecondStart, L10n.catalog.homeShareFtueStepClipboard])
        for (const text of steps)
            verify(text.indexOf("Tap") < 0 && text.indexOf("share address") < 0, text)
    }

    // The account's language can arrive while the panel is shown, and the new texts can move the panel (Thai
    // lines are taller): the steps take the new words and the panel lays them out again, without rebuilding
    // them under its layout.
    function test_onboardingStepsFollowALanguageChangeThatMovesThePanel() {
        const panel = createTemporaryObject(onboardingComponent, testCase, { guest: true })
        waitForRendering(panel)
        const english = findChild(panel, "ftueStep1").text
        harness.setLanguage("th")
        // Whatever the change let go of is gone before the panel moves, as when the event loop turns before
        // the next frame, where a taller line above moves it.
        harness.deleteReleased()
        panel.height = 560
        waitForRendering(panel)
        const step = findChild(panel, "ftueStep1")
        verify(step !== null)
        compare(step.text, L10n.catalog.homeShareFtueStepDrop)
        verify(step.text !== english, step.text)
        verify(step.height > 0)
        const steps = [1, 2, 3, 4].map(n => findChild(panel, "ftueStep" + n))
        for (let n = 1; n < steps.length; ++n)
            verify(steps[n].mapToItem(panel, 0, 0).y >= steps[n - 1].mapToItem(panel, 0, steps[n - 1].height).y,
                   "step " + (n + 1) + " below step " + n)
    }

    function test_escapeInTheSearchFieldAsksToCloseIt() {
        const bar = createTemporaryObject(searchComponent, testCase, { open: true })
        let closes = 0
        bar.closeRequested.connect(() => ++closes)
        findChild(bar, "homeSearchField").forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(closes, 1)
    }

    // A guest has nothing to sync: the menu leaves Refresh out rather than offer a row that does nothing.
    function test_theMoreMenuOffersRefreshOnlyWhenThereIsSomethingToSync_data() {
        return [{ tag: "signed in", canSync: true }, { tag: "guest", canSync: false }]
    }

    function test_theMoreMenuOffersRefreshOnlyWhenThereIsSomethingToSync(data) {
        const bar = createTemporaryObject(appBarComponent, testCase, { canSync: data.canSync })
        let refreshes = 0
        bar.refreshRequested.connect(() => ++refreshes)
        mouseClick(findChild(bar, "homeMoreButton"))
        const menu = findChild(bar, "homeMoreMenu")
        tryCompare(menu, "opened", true)
        const compact = findChild(bar, "menuCompact")
        tryVerify(() => compact.visible && compact.height > 0)
        const refresh = findChild(bar, "menuRefresh")
        compare(refresh.visible, data.canSync)
        compare(refresh.height > 0, data.canSync)
        if (data.canSync) {
            mouseClick(refresh)
            compare(refreshes, 1)
        } else {
            // The first row is the list layout's, at the menu's top.
            verify(compact.mapToItem(menu.contentItem, 0, 0).y < compact.height)
        }
    }

    // A row left out of the menu is out of its key order too: the first Down from the menu's opening reaches
    // the first row shown, and Enter acts on the row the arrows are on.
    function test_theMoreMenusArrowsReachOnlyTheRowsShown_data() {
        return [
            { tag: "signed in, Down", canSync: true, key: Qt.Key_Down, acted: "refresh" },
            { tag: "guest, Down", canSync: false, key: Qt.Key_Down, acted: "compact" },
            { tag: "guest, Down twice", canSync: false, keys: [Qt.Key_Down, Qt.Key_Down], acted: "normal" },
            { tag: "signed in, Down twice", canSync: true, keys: [Qt.Key_Down, Qt.Key_Down], acted: "compact" },
        ]
    }

    function test_theMoreMenusArrowsReachOnlyTheRowsShown(data) {
        const bar = createTemporaryObject(appBarComponent, testCase, { canSync: data.canSync })
        const acted = []
        bar.refreshRequested.connect(() => acted.push("refresh"))
        bar.viewModeRequested.connect(mode => acted.push(["compact", "normal", "detailed"][mode]))
        bar.accountRequested.connect(() => acted.push("account"))
        bar.settingsRequested.connect(() => acted.push("settings"))
        bar.quitRequested.connect(() => acted.push("quit"))
        bar.themeGalleryRequested.connect(() => acted.push("theme gallery"))
        mouseClick(findChild(bar, "homeMoreButton"))
        const menu = findChild(bar, "homeMoreMenu")
        tryCompare(menu, "opened", true)
        for (const key of data.keys || [data.key])
            keyClick(key)
        keyClick(Qt.Key_Return)
        tryCompare(menu, "visible", false)
        compare(acted, [data.acted])
    }

    function test_theMoreMenuOffersQuit() {
        const bar = createTemporaryObject(appBarComponent, testCase)
        let quits = 0
        bar.quitRequested.connect(() => ++quits)
        mouseClick(findChild(bar, "homeMoreButton"))
        const quit = findChild(bar, "menuQuit")
        tryVerify(() => quit.visible && quit.height > 0)
        mouseClick(quit)
        compare(quits, 1)
    }
}
