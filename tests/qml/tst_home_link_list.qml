import QtQuick
import QtTest
import Quillmere

// The link list as the home screen uses it on the desktop: a right click, the Menu key and Shift+F10 ask for
// a row's menu on every row, the arrow keys move through the rows and Enter opens the current one.
TestCase {
    id: testCase
    name: "HomeLinkList"
    width: 640
    height: 480
    visible: true
    when: windowShown

    ListModel {
        id: rows
        dynamicRoles: true
        Component.onCompleted: {
            for (let i = 0; i < 5; ++i) {
                const link = { title: "Link " + i, url: "", sourceType: "web", localMediaPath: "",
                               remoteMediaPath: "", originalFileName: "", isPrivate: false, createdAt: new Date(),
                               processingState: "completed", processingError: "", tags: [],
                               syncBlockedReason: undefined, categoryId: "", categoryName: "", saverInitials: "" }
                // The row's card as a WindowedLinkModel gives it.
                append({ linkId: "l" + i, card: LinkRules.row(L10n.catalog, link) })
            }
        }
    }

    // More rows than the list shows at once.
    ListModel {
        id: manyRows
        dynamicRoles: true
        Component.onCompleted: {
            for (let i = 0; i < 40; ++i) {
                const link = { title: "Row " + i, url: "https://example.org/" + i, sourceType: "web",
                               createdAt: new Date(), tags: [{ id: "t", name: "tag", linkCount: 1 }] }
                append({ linkId: "m" + i, card: LinkRules.row(L10n.catalog, link) })
            }
        }
    }

    Component {
        id: listComponent
        WindowedLinkList {
            width: 600
            height: 440
            windowedModel: rows
            viewMode: 1
        }
    }

    SignalSpy { id: menus; signalName: "linkMenuRequested" }
    SignalSpy { id: opened; signalName: "linkClicked" }
    SignalSpy { id: pressed; signalName: "linkLongPressed" }

    function cardOf(list, index) {
        list.positionViewAtIndex(index, ListView.Contain)
        const item = list.itemAtIndex(index)
        verify(item !== null, "row " + index + " is built")
        return findChild(item, "linkCard")
    }

    function makeList() {
        const list = createTemporaryObject(listComponent, testCase)
        verify(list !== null)
        for (const spy of [menus, opened, pressed]) {
            spy.clear()
            spy.target = list
        }
        tryVerify(() => list.count === 5)
        return list
    }

    function test_rightClickAsksForTheMenuOfTheRowUnderThePointer() {
        const list = makeList()
        const card = cardOf(list, 2)
        mouseClick(card, 40, card.height / 2, Qt.RightButton)
        compare(menus.count, 1)
        compare(menus.signalArguments[0][0], "l2")
        compare(opened.count, 0, "a right click does not open the link")
        // The position is where the pointer was, in window coordinates.
        const expected = card.mapToItem(null, 40, card.height / 2)
        fuzzyCompare(menus.signalArguments[0][1].x, expected.x, 1)
        fuzzyCompare(menus.signalArguments[0][1].y, expected.y, 1)
    }

    function test_theMenuKeyAndShiftF10AskForTheCurrentRowsMenu() {
        const list = makeList()
        const card = cardOf(list, 1)
        mouseClick(card, 40, card.height / 2)
        compare(opened.count, 1)
        compare(list.currentIndex, 1, "the clicked row becomes the current one")
        keyClick(Qt.Key_Menu)
        compare(menus.count, 1)
        compare(menus.signalArguments[0][0], "l1")
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_F10, Qt.ShiftModifier)
        compare(menus.count, 2)
        compare(menus.signalArguments[1][0], "l2")
    }

    function test_arrowKeysMoveThroughTheRowsAndEnterOpensOne() {
        const list = makeList()
        list.forceActiveFocus()
        list.currentIndex = 0
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        compare(list.currentIndex, 2)
        keyClick(Qt.Key_Up)
        compare(list.currentIndex, 1)
        keyClick(Qt.Key_Return)
        compare(opened.count, 1)
        compare(opened.signalArguments[0][0], "l1")
    }

    // The list builds no rows beyond its edges: the arrow keys still walk past the last row shown, the row
    // they reach is built and brought into view, and Enter and the Menu key act on it.
    function test_arrowKeysWalkPastTheRowsShown() {
        const list = makeList()
        list.windowedModel = manyRows
        tryVerify(() => list.count === 40)
        list.forceActiveFocus()
        list.currentIndex = 0
        for (let i = 0; i < 25; ++i)
            keyClick(Qt.Key_Down)
        compare(list.currentIndex, 25)
        // The list scrolls to it (at the speed its highlight moves).
        const shown = index => {
            const item = list.itemAtIndex(index)
            return item !== null && item.y + item.height > list.contentY && item.y < list.contentY + list.height
        }
        tryVerify(() => shown(25), 10000, "the current row is built and shown")
        keyClick(Qt.Key_Return)
        compare(opened.count, 1)
        compare(opened.signalArguments[0][0], "m25")
        keyClick(Qt.Key_Menu)
        compare(menus.count, 1)
        compare(menus.signalArguments[0][0], "m25")
        // Back up to the top: the first row is built again.
        for (let i = 0; i < 25; ++i)
            keyClick(Qt.Key_Up)
        compare(list.currentIndex, 0)
        tryVerify(() => shown(0), 10000, "the first row is built and shown again")
        keyClick(Qt.Key_Return)
        compare(opened.signalArguments[1][0], "m0")
    }

    // Rows paint the page's colour under themselves: in either theme, switched while the list is shown, a
    // row's empty part is the theme's surface, and a hovered row still shows its hover colour.
    function test_rowsPaintThePageColourOfTheTheme_data() {
        return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    }

    function test_rowsPaintThePageColourOfTheTheme(data) {
        Theme.mode = data.dark ? Theme.Light : Theme.Dark
        const list = makeList()
        const card = cardOf(list, 1)
        Theme.mode = data.dark ? Theme.Dark : Theme.Light
        // A point of the row right of its title, left of its badges.
        const point = card.mapToItem(list, card.width / 2, card.height / 2)
        tryVerify(() => String(grabImage(list).pixel(point.x, point.y)) === String(Theme.scheme.surface), 2000,
                  "the row shows the surface of the theme")
        mouseMove(card, card.width / 2, card.height / 2)
        tryVerify(() => String(grabImage(list).pixel(point.x, point.y)) === String(Theme.scheme.surfaceContainerLow),
                  2000, "the hovered row shows its hover colour")
        Theme.mode = Theme.System
    }

    function test_listsWithoutAMenuIgnoreTheRightClick() {
        const list = makeList()
        list.longPressEnabled = false
        const card = cardOf(list, 0)
        mouseClick(card, 40, card.height / 2, Qt.RightButton)
        keyClick(Qt.Key_Menu)
        compare(menus.count, 0)
    }
}
