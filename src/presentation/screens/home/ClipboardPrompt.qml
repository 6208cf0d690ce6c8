import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The offer to add what the user copied: it slides up from below when it appears, shows the kind's icon,
// the question and a one-line preview, an Add button and a close button. Withdrawal after 8 seconds is the
// view model's.
Item {
    id: prompt
    objectName: "clipboardPrompt"

    property bool offered: false
    // "url", "image" or "document".
    property string type: "url"
    property string preview

    signal acceptRequested()
    signal dismissRequested()

    visible: offered
    implicitHeight: card.implicitHeight + 2 * Theme.gap

    // How far below its place the card still is while it slides in; 0 at rest, so the card always ends in
    // its place whatever the animation does.
    property real slideOffset: 0

    // An offer that is already there when the screen is built shows in place; later ones slide in.
    property bool built: false
    Component.onCompleted: built = true
    onOfferedChanged: if (offered && built) slideIn.restart()

    NumberAnimation {
        id: slideIn
        target: prompt
        property: "slideOffset"
        from: prompt.implicitHeight
        to: 0
        duration: Theme.animationMs + 100
        easing.type: Easing.OutCubic
    }

    Rectangle {
        id: card
        objectName: "clipboardCard"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Theme.gap
        y: Theme.gap + prompt.slideOffset
        implicitHeight: row.implicitHeight + 2 * Theme.gap
        radius: Theme.gridUnit * 3
        color: Theme.scheme.inverseSurface

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: Theme.gap
            spacing: Theme.gap
            Icon {
                name: prompt.type === "image" ? "image" : prompt.type === "document" ? "description" : "link"
                size: 24
                color: Theme.scheme.onInverseSurface
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "clipboardMessage"
                    Layout.fillWidth: true
                    text: prompt.type === "image" ? L10n.catalog.clipboardPromptImage
                        : prompt.type === "document" ? L10n.catalog.clipboardPromptDocument
                        : L10n.catalog.clipboardPromptUrl
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.titleSmall.font
                    color: Theme.scheme.onInverseSurface
                }
                Text {
                    objectName: "clipboardPreview"
                    Layout.fillWidth: true
                    text: prompt.preview
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Theme.monoFamily
                    font.pixelSize: Theme.type.bodySmall.font.pixelSize
                    color: Theme.scheme.onInverseSurface
                    opacity: 0.8
                }
            }
            TonalButton {
                objectName: "clipboardAdd"
                text: L10n.catalog.clipboardPromptAdd
                onClicked: prompt.acceptRequested()
            }
            AbstractButton {
                objectName: "clipboardDismiss"
                implicitWidth: 36
                implicitHeight: 36
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: L10n.catalog.clipboardPromptDismissTooltip
                ToolTip.visible: hovered
                ToolTip.text: L10n.catalog.clipboardPromptDismissTooltip
                contentItem: Icon { name: "close"; size: 20; color: Theme.scheme.onInverseSurface }
                onClicked: prompt.dismissRequested()
            }
        }
    }
}
