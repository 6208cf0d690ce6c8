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
    // The page's keys act only while it is the page shown: under a page pushed over it (the editor) they are
    // that page's.
    readonly property bool shownPage: StackView.view === null || StackView.status === StackView.Active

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
    // The page's text reads as one: a selection is in the summary or in the content, and a press on a piece
    // of either takes the keys to the page.
    Connections {
        target: screen.vm.summaryBlocks
        function onSelectionStarted() {
            screen.vm.contentBlocks.clearSelection()
            screen.readerHolds(dataPage.item)
        }
    }
    Connections {
        target: screen.vm.contentBlocks
        function onSelectionStarted() {
            screen.vm.summaryBlocks.clearSelection()
            screen.readerHolds(dataPage.item)
        }
    }
    // A press on the text: the keys go to the page, and the page stays where the reader has it (a selection
    // dragged past the list's edge scrolls it).
    function readerHolds(list) {
        if (!list)
            return
        list.scrolledByUser = true
        list.heldAtEnd = false
        screen.focusPage(list, false)
    }
    // The keys go to the page's list, for scrolling, unless the reader is typing somewhere.
    function focusPage(list, unlessTyping) {
        if (!list)
            return
        const focused = Window.activeFocusItem
        if (unlessTyping && focused && focused.cursorPosition !== undefined && !focused.readOnly)
            return
        list.forceActiveFocus()
    }
    // Shown again after a page lay over it (the editor, then back): the keys go back to the page, which lost
    // them while hidden, unless the reader types in a field of this page. A field of the page that lay over it
    // may still hold them while that page goes.
    onVisibleChanged: if (visible) Qt.callLater(screen.focusShownPage)
    StackView.onActivated: focusShownPage()
    function focusShownPage() {
        const list = dataPage.item
        if (!screen.visible || !list)
            return
        const focused = Window.activeFocusItem
        if (focused && focused.cursorPosition !== undefined && !focused.readOnly && screen.holds(focused))
            return
        list.forceActiveFocus()
    }
    function holds(item) {
        for (let at = item; at; at = at.parent) {
            if (at === screen)
                return true
        }
        return false
    }
    // The keys a desktop reader scrolls with; false for any other key.
    function scrollByKey(list, event) {
        const top = list.originY
        const end = Math.max(top, list.originY + list.contentHeight - list.height)
        const page = Math.max(list.height - 3 * DetailStyle.bodySize, list.height / 2)
        const line = 3 * DetailStyle.bodySize
        let y = list.contentY
        list.heldAtEnd = event.key === Qt.Key_End
        switch (event.key) {
        case Qt.Key_PageDown: y += page; break
        case Qt.Key_PageUp: y -= page; break
        case Qt.Key_Space: y += (event.modifiers & Qt.ShiftModifier) ? -page : page; break
        case Qt.Key_Down: y += line; break
        case Qt.Key_Up: y -= line; break
        case Qt.Key_Home: list.positionViewAtBeginning(); return true
        case Qt.Key_End: list.positionViewAtEnd(); return true
        default: return false
        }
        list.contentY = Math.max(top, Math.min(end, y))
        return true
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
        sourceComponent: ListView {
            id: list
            objectName: "detailList"
            readonly property real columnWidth: Math.min(width - 2 * Theme.pageMargin, Theme.readableWidth)
            onColumnWidthChanged: screen.setPieceWidth(columnWidth)
            // The header grows and shrinks as the link's sections arrive; until the reader scrolls (by a flick,
            // a drag or the wheel, the bar or the keys), the page stays at its top. Only the reader's own input
            // counts: the list moves itself when its header changes, and that is no scroll of the reader's.
            property bool scrolledByUser: false
            onMovementStarted: {
                scrolledByUser = true
                heldAtEnd = false
            }
            // After the End key the page holds to its end while the rows there are made and measured (the
            // list knows the height of the rows it has made only).
            property bool heldAtEnd: false
            function holdAtEnd() {
                if (heldAtEnd && !atYEnd)
                    positionViewAtEnd()
            }
            onContentHeightChanged: if (heldAtEnd) Qt.callLater(holdAtEnd)
            // The keys scroll the page as a reader expects (taken before the list would move a current row).
            Keys.onPressed: (event) => {
                scrolledByUser = true
                event.accepted = screen.scrollByKey(list, event)
            }
            Component.onCompleted: {
                screen.setPieceWidth(columnWidth)
                screen.focusPage(list, true)
            }
            function keepAtTop() {
                if (!scrolledByUser && !atYBeginning)
                    positionViewAtBeginning()
            }
            onOriginYChanged: {
                if (headerItem && headerItem.made)
                    keepAtTop()
                if (heldAtEnd)
                    Qt.callLater(holdAtEnd)
            }
            // Pieces scrolled out of view are used again for the ones scrolled in (making them is what a
            // scroll costs).
            reuseItems: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: screen.vm.listRows
            ScrollBar.vertical: ScrollBar {
                onPressedChanged: {
                    if (pressed) {
                        list.scrolledByUser = true
                        list.heldAtEnd = false
                    }
                }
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

    // Escape lets go of a selection first, then closes the page.
    Shortcut {
        sequences: [StandardKey.Back, "Esc"]
        enabled: screen.shownPage
        onActivated: {
            const hadSummary = screen.vm.summaryBlocks.clearSelection()
            const hadContent = screen.vm.contentBlocks.clearSelection()
            if (!hadSummary && !hadContent)
                screen.vm.goBack()
        }
    }
    // Selects the content (the summary when there is no Markdown content).
    Shortcut {
        sequences: [StandardKey.SelectAll]
        enabled: screen.shownPage
        onActivated: {
            if (screen.vm.contentBlocks.selectAll())
                screen.vm.summaryBlocks.clearSelection()
            else if (screen.vm.summaryBlocks.selectAll())
                screen.vm.contentBlocks.clearSelection()
        }
    }
    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: screen.shownPage && (screen.vm.summaryBlocks.hasSelection || screen.vm.contentBlocks.hasSelection)
        onActivated: {
            if (screen.vm.contentBlocks.hasSelection)
                screen.vm.contentBlocks.copySelection()
            else
                screen.vm.summaryBlocks.copySelection()
        }
    }
}
