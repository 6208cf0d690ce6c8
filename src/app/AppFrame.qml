import QtQuick
import QtQuick.Controls
import Quillmere

// The application frame: the router's pages on a stack.
Item {
    id: frame

    function showPage(mode, page, properties, location) {
        const component = Qt.createComponent(page)
        let item = null
        if (component.status === Component.Ready) {
            item = mode === Router.Push ? stack.push(component, properties) : stack.replace(null, component, properties)
        } else {
            console.error("Page failed to load: " + location + " " + component.errorString())
        }
        // The page owns its view model; one that never got its page goes at once.
        if (properties.viewModel !== undefined)
            AppShell.router.adoptViewModel(properties.viewModel, item)
        if (item === null) {
            stack.replace(null, fallback)
        }
    }

    Component {
        id: fallback
        FallbackErrorView {}
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        // A notice never covers a page's controls: while one shows, it has the bottom strip of the window to
        // itself and the pages end above it.
        anchors.bottomMargin: notices.visible ? notices.height + 2 * notices.bottomOffset : 0
    }

    // The window's keys act from whichever page is shown, through that page. A page that answers one of them
    // itself names it in its `ownKeys` ("new", "find", "refresh"): home answers all three, the search page
    // and the log its Ctrl+F, and the link editor keeps its own keys, so none of the window's acts over it.
    // On every other page the window's answer stands in. A page under another hears none of them: its own
    // shortcuts are on only while it is shown.
    readonly property var shownPageKeys: stack.currentItem && stack.currentItem.ownKeys !== undefined
                                         ? stack.currentItem.ownKeys : []
    WindowKeys { id: windowKeys }
    Shortcut {
        sequences: [StandardKey.New]
        enabled: stack.currentItem !== null && !frame.shownPageKeys.includes("new")
        onActivated: windowKeys.addLink()
    }
    Shortcut {
        sequences: [StandardKey.Find]
        enabled: stack.currentItem !== null && !frame.shownPageKeys.includes("find")
        onActivated: windowKeys.openSearch()
    }
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: stack.currentItem !== null && !frame.shownPageKeys.includes("refresh")
        onActivated: windowKeys.refresh()
    }

    // The prompter of the screens' view models: dialogs, menus and sheets over this window, and its snack bars.
    PromptHost {
        id: prompts
        objectName: "promptHost"
        anchors.fill: parent
    }
    SnackBarHost {
        id: notices
        queue: prompts.snackBars
    }

    Connections {
        target: AppShell.router
        function onPageRequested(mode, page, properties, location) { frame.showPage(mode, page, properties, location) }
        function onPopRequested() { stack.pop() }
    }

    // Notices of the share intake: plain ones time out, the duplicate notice (with its Re-process action)
    // stays until it is dismissed or its action is pressed. The intake words the notice it raised last, in
    // the interface language of the moment.
    Rectangle {
        id: snack
        objectName: "shareSnackBar"
        readonly property string text: ShareIntake.noticeText
        readonly property string actionLabel: ShareIntake.noticeActionLabel
        property string linkId: ""
        function show(id, stays) {
            linkId = id
            visible = true
            if (stays) snackTimer.stop(); else snackTimer.restart()
        }
        visible: false
        z: 10
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        height: snackRow.implicitHeight + 24
        radius: 4
        color: Theme.scheme.inverseSurface
        Row {
            id: snackRow
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            spacing: 8
            Label {
                width: parent.width - (snackAction.visible ? snackAction.width : 0) - snackClose.width - 16
                anchors.verticalCenter: parent.verticalCenter
                text: snack.text
                // Notices quote shared titles: rich text there could load remote images.
                textFormat: Text.PlainText
                color: Theme.scheme.onInverseSurface
                wrapMode: Text.Wrap
            }
            AppButton {
                id: snackAction
                visible: snack.actionLabel !== ""
                flat: true
                text: snack.actionLabel
                onClicked: { snack.visible = false; ShareIntake.reprocess(snack.linkId) }
            }
            ToolButton {
                id: snackClose
                text: "\u2715"
                onClicked: snack.visible = false
            }
        }
        Timer { id: snackTimer; interval: 4000; onTriggered: snack.visible = false }
    }

    Connections {
        target: ShareIntake
        function onSnackRequested() { snack.show("", false) }
        function onDuplicateNoticeRequested(linkId) { snack.show(linkId, true) }
        function onAiConsentRequested() { AiConsent.answerShareIntake() }
    }

    // Asked after a save (or a Re-process) while the user has not answered yet: the consent dialog over the
    // prompt host asks and stores the answer; nothing is processed before it.
    Component.onCompleted: {
        AppShell.router.start()
        ShareIntake.start()
    }
}
