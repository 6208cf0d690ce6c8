import QtQuick
import QtQuick.Controls
import Quillmere

// A scrolling list of link cards over a WindowedLinkModel: only the rows of the model's window exist, and
// scrolling near the end asks the model for more. Rows are separated by a thin line (none before the first
// or after the last). The arrow keys move through the rows, Enter opens the current
// one, and the Menu key or Shift+F10 ask for its menu as a right click does.
ListView {
    id: list
    objectName: "windowedLinkList"

    // The WindowedLinkModel of the screen.
    property var windowedModel
    property int viewMode: 1
    property bool longPressEnabled: true
    // Right click, the Menu key and Shift+F10 on a row ask for the link's menu.
    property bool menuEnabled: longPressEnabled
    // The processing badge's pending reason.
    property bool consentGranted: true
    property bool offline: false
    property real topSpace: Theme.gridUnit
    // The colour of the page the list lies on (the home and search pages are the theme's surface). Each row
    // paints it under itself: the software renderer works out on every frame which parts of the window it
    // must repaint, and rows that cover themselves make that a few whole rectangles instead of one small
    // piece for every text and badge of every row.
    property color rowBackground: Theme.scheme.surface
    property real bottomSpace: 88

    // A tap on a row, and a long press at a position in window coordinates.
    signal linkClicked(string linkId)
    signal linkLongPressed(string linkId, point position)
    // The link's menu asked for at a position in window coordinates.
    signal linkMenuRequested(string linkId, point position)

    function toWindow(position) {
        const window = list.Window.window
        const local = window ? window.contentItem.mapFromGlobal(position.x, position.y) : position
        return Qt.point(local.x, local.y)
    }

    model: windowedModel
    clip: true
    reuseItems: true
    boundsBehavior: Flickable.DragOverBounds
    flickDeceleration: 3000
    maximumFlickVelocity: 6000
    // No rows are built beyond the edges: every row in the list's reach is a set of nodes the renderer
    // places and paints again on each frame the list moves, which costs more than building a row when it
    // comes into view.
    cacheBuffer: 0
    activeFocusOnTab: true
    keyNavigationEnabled: true
    ScrollBar.vertical: ScrollBar { objectName: "linkListScrollBar" }

    header: Item { width: list.width; height: list.topSpace }
    footer: Item { width: list.width; height: list.bottomSpace }

    function reportScroll() {
        if (!windowedModel || typeof windowedModel.onScrolled !== "function")
            return
        const position = contentY - originY
        const maxExtent = contentHeight - height
        windowedModel.onScrolled(position, maxExtent)
    }
    onContentYChanged: reportScroll()
    onContentHeightChanged: reportScroll()

    delegate: FocusScope {
        id: row
        required property int index
        required property string linkId
        // Everything the card shows, in one value (the model's `card` role): a row that is reused for
        // another link, or whose link changes, evaluates the card's bindings once.
        required property var card

        width: list.width
        height: linkCard.implicitHeight + (index > 0 ? separator.height : 0)
        // A row that takes the keyboard focus (a click, Tab) becomes the current one the arrow keys move on.
        onActiveFocusChanged: if (activeFocus && list.currentIndex !== index) list.currentIndex = index
        // A row waiting in the pool shows no link: the list only stops drawing it, and its texts stay as they
        // were (a change of language or of the link does not reach it until it is reused), so it is hidden
        // for anything that walks the visible items (accessibility, the language check).
        ListView.onPooled: row.visible = false
        ListView.onReused: row.visible = true

        Rectangle {
            objectName: "rowBackground"
            anchors.fill: parent
            color: list.rowBackground
        }

        Rectangle {
            id: separator
            objectName: "rowSeparator"
            visible: row.index > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: LinkStyle.rowPadding
            anchors.rightMargin: LinkStyle.rowPadding
            height: 1
            color: Theme.scheme.outlineVariant
        }

        LinkCard {
            id: linkCard
            focus: true
            activeFocusOnTab: false
            y: row.index > 0 ? separator.height : 0
            width: row.width
            linkId: row.linkId
            listRow: row.card
            ageClock: list.windowedModel || null
            viewMode: list.viewMode
            consentGranted: list.consentGranted
            offline: list.offline
            longPressEnabled: list.longPressEnabled
            menuEnabled: list.menuEnabled
            onClicked: list.linkClicked(row.linkId)
            onLongPressed: position => list.linkLongPressed(row.linkId, list.toWindow(position))
            onMenuRequested: position => list.linkMenuRequested(row.linkId, list.toWindow(position))
        }
    }
}
