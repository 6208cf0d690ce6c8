import QtQuick
import QtQuick.Controls
import Quillmere

// A 36 by 36 rounded button over the hero: an icon (or a short text label), a busy ring in its place while
// busy (taps ignored), and the accent colours while selected.
AbstractButton {
    id: button

    property string iconName
    // The icon's colour; transparent for the overlay's own dark slate.
    property color iconColor: "transparent"
    property string labelText
    property bool busy: false
    property bool selected: false
    property string semanticLabel
    property bool tappable: true

    implicitWidth: Math.max(36, labelText.length > 0 ? chipText.implicitWidth + 16 : 36)
    implicitHeight: 36
    hoverEnabled: tappable
    // Reached by Tab only, as a desktop tool button is: a click leaves the keys with the page, so Space scrolls
    // it rather than pressing the button clicked last.
    focusPolicy: tappable ? Qt.TabFocus : Qt.NoFocus
    enabled: tappable && !busy
    Accessible.name: semanticLabel
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    // A press puts the tooltip away (it would lie over the menu or page the press opens) until the pointer
    // has left the button.
    property bool tipDismissed: false
    onPressed: tipDismissed = true
    onHoveredChanged: if (!hovered) tipDismissed = false
    ToolTip.visible: hovered && !tipDismissed && semanticLabel.length > 0
    ToolTip.text: semanticLabel
    ToolTip.delay: 600

    readonly property color selectedBackground: Theme.appColors.accentText
    readonly property color foreground: selected
                                        ? (DetailStyle.isDark(selectedBackground) ? DetailStyle.onHero
                                                                                   : DetailStyle.overlaySlate)
                                        : (iconColor.a > 0 ? iconColor : DetailStyle.overlaySlate)

    background: Rectangle {
        radius: DetailStyle.overlayRadius
        color: button.selected ? button.selectedBackground : DetailStyle.overlayButton
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.scheme.primary
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: DetailStyle.overlaySlate
            opacity: button.hovered ? 0.08 : 0
        }
    }
    contentItem: Item {
        // Made only while busy: most buttons never are.
        Loader {
            anchors.centerIn: parent
            active: button.busy
            sourceComponent: BusyIndicator {
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
                running: true
            }
        }
        Icon {
            anchors.centerIn: parent
            visible: !button.busy && button.labelText.length === 0
            name: button.iconName
            size: 20
            color: button.foreground
        }
        Text {
            id: chipText
            anchors.centerIn: parent
            visible: !button.busy && button.labelText.length > 0
            text: button.labelText
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: DetailStyle.smallSize
            font.bold: true
            color: button.foreground
        }
    }
}
