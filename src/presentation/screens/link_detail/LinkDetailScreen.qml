import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The page of one saved link, document or picture: loading, failure, not found or the link, cross-faded;
// the link as a hero over its sections and its content, read in pieces so a long text stays fluid; the
// read-aloud bar over the bottom edge while it is open.
Item {
    id: screen
    objectName: "linkDetailScreen"

    required property var viewModel
    readonly property var vm: viewModel

    function applyColors() {
        vm.setMarkdownTheme(Theme.scheme.primary, Theme.scheme.surfaceContainerHigh, Theme.scheme.outlineVariant,
                            Theme.fontFamily, Theme.monoFamily)
        vm.summaryBlocks.setTextColor(Theme.contentBodyForeground)
        vm.contentBlocks.setTextColor(Theme.contentBodyForeground)
    }
    Component.onCompleted: applyColors()
    // Text pieces are laid out and painted away from the window at the width of the page's column, for the
    // screen's pixels.
    function setPieceWidth(width) {
        vm.summaryBlocks.setDevicePixelRatio(Screen.devicePixelRatio)
        vm.contentBlocks.setDevicePixelRatio(Screen.devicePixelRatio)
        vm.summaryBlocks.setLayoutWidth(width)
        vm.contentBlocks.setLayoutWidth(width)
    }
    Connections {
        target: Theme
        function onChanged() { screen.applyColors() }
    }
    // The text piece (`DetailTextBlocks`) under a point of `item`, or null.
    function textBlockAt(item, x, y) {
        for (let depth = 0; item && depth < 16; ++depth) {
            if (item.detailTextBlock === true)
                return item
            const child = item.childAt(x, y)
            if (!child)
                return null
            const inChild = item.mapToItem(child, x, y)
            x = inChild.x
            y = inChild.y
            item = child
        }
        return null
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scheme.surface
    }

    component PlainBar: RowLayout {
        width: parent ? parent.width : 0
        height: 56
        spacing: 8
        ToolButton {
            Layout.leftMargin: 8
            contentItem: Icon { name: "arrow_back"; size: 22; color: Theme.scheme.onSurface }
            Accessible.name: L10n.catalog.navigationBack
            ToolTip.visible: hovered
            ToolTip.text: L10n.catalog.navigationBack
            onClicked: screen.vm.goBack()
        }
        Item { Layout.fillWidth: true }
    }

    component Page: Loader {
        property int pageKind
        readonly property bool current: screen.vm.pageState === pageKind
        anchors.fill: parent
        opacity: current ? 1 : 0
        visible: opacity > 0
        active: current || opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.crossFadeMs } }
    }

    Page {
        objectName: "detailLoading"
        pageKind: LinkDetailViewModel.Loading
        sourceComponent: Item {
            PlainBar {}
            LoadingIndicator {
                anchors.fill: parent
                anchors.topMargin: 56
                message: L10n.catalog.detailLoadingMessage
            }
        }
    }
    Page {
        objectName: "detailError"
        pageKind: LinkDetailViewModel.Error
        sourceComponent: Item {
            PlainBar {}
            ErrorDisplay {
                anchors.fill: parent
                anchors.topMargin: 56
                message: screen.vm.errorText
                onRetry: screen.vm.retry()
            }
        }
    }
    Page {
        objectName: "detailNotFound"
        pageKind: LinkDetailViewModel.NotFound
        sourceComponent: Item {
            PlainBar {}
            EmptyState {
                anchors.fill: parent
                anchors.topMargin: 56
                iconName: "link_off"
                message: L10n.catalog.detailNotFoundMessage
            }
        }
    }
    Page {
        id: dataPage
        objectName: "detailData"
        pageKind: LinkDetailViewModel.Data
        // One watch for all the text pieces of the page (a watch per piece made scrolling costly): where the
        // pointer rests on a painted piece, its editor takes its place.
        HoverHandler {
            id: textPointer
            // The window repeats the pointer's place every frame; only a move restarts the wait.
            property real restX: -1
            property real restY: -1
            onPointChanged: {
                if (!hovered || (point.position.x === restX && point.position.y === restY))
                    return
                restX = point.position.x
                restY = point.position.y
                textRest.restart()
            }
            onHoveredChanged: if (hovered) textRest.restart(); else textRest.stop()
        }
        Timer {
            id: textRest
            interval: 250
            onTriggered: {
                const list = dataPage.item
                if (!list || !textPointer.hovered)
                    return
                const at = dataPage.mapToItem(list.contentItem, textPointer.point.position.x,
                                              textPointer.point.position.y)
                const block = screen.textBlockAt(list.contentItem, at.x, at.y)
                if (block && block.rich)
                    block.live = true
            }
        }
        sourceComponent: ListView {
            id: list
            objectName: "detailList"
            readonly property real columnWidth: Math.min(width - 2 * Theme.pageMargin, Theme.readableWidth)
            onColumnWidthChanged: screen.setPieceWidth(columnWidth)
            Component.onCompleted: screen.setPieceWidth(columnWidth)
            // The header grows and shrinks as the link's sections arrive; until the reader scrolls (by a flick,
            // a drag or the wheel, the bar or the keys), the page stays at its top. Only the reader's own input
            // counts: the list moves itself when its header changes, and that is no scroll of the reader's.
            property bool scrolledByUser: false
            onMovementStarted: scrolledByUser = true
            Keys.onPressed: (event) => {
                scrolledByUser = true
                event.accepted = false
            }
            function keepAtTop() {
                if (!scrolledByUser && !atYBeginning)
                    positionViewAtBeginning()
            }
            onOriginYChanged: if (headerItem && headerItem.made) keepAtTop()
            // Pieces scrolled out of view are used again for the ones scrolled in (making them is what a
            // scroll costs).
            reuseItems: true
            // The text moving under a pointer that stays put counts as the pointer moving.
            onContentYChanged: if (textPointer.hovered) textRest.restart()
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: screen.vm.listRows
            ScrollBar.vertical: ScrollBar {
                onPressedChanged: if (pressed) list.scrolledByUser = true
            }
            header: Column {
                width: list.width
                spacing: 0
                // The list puts a new header at its top itself; moving the view while the header is still
                // being made would ask the list for a second one.
                property bool made: false
                Component.onCompleted: made = true
                onHeightChanged: if (made) list.keepAtTop()
                DetailHero {
                    width: parent.width
                    height: implicitHeight
                    viewModel: screen.vm
                    onMoreRequested: (at) => screen.vm.showMoreMenu(at.x, at.y)
                }
                Item { width: 1; height: 20 }
                DetailBody {
                    x: (list.width - width) / 2
                    width: list.columnWidth
                    viewModel: screen.vm
                }
                // Between the summary's label and its pieces.
                Item { width: 1; height: screen.vm.hasSummary ? 8 : 0 }
            }
            delegate: DetailListRow {
                x: (list.width - width) / 2
                width: list.columnWidth
                viewModel: screen.vm
            }
            footer: Item {
                width: list.width
                height: 24 + 1 + (readerLoader.active ? readerLoader.height : 0) + 24
                Rectangle {
                    x: (list.width - width) / 2
                    y: 24
                    width: list.columnWidth
                    height: 1
                    color: Theme.scheme.outlineVariant
                }
            }
        }
    }

    Loader {
        id: readerLoader
        objectName: "readerLoader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: screen.vm.reader !== null
        sourceComponent: ArticleReaderBar {
            reader: screen.vm.reader
        }
    }

    Shortcut {
        sequences: [StandardKey.Back, "Esc"]
        onActivated: screen.vm.goBack()
    }
}
