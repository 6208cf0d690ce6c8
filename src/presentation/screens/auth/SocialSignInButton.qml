import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmere

// A full-width sign-in button: the provider's mark (a progress ring while busy) and the label, centred.
// The dark style is black with white text; the light style is outlined on the surface colour. Disabled
// while busy or without an action.
AbstractButton {
    id: button

    property bool busy: false
    property bool dark: false
    property bool hasAction: true
    // "google" or "apple": which mark to draw.
    property string provider: "google"

    enabled: hasAction && !busy
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: AccountTheme.signInButtonHeight
    implicitWidth: 320
    font: Theme.type.labelLarge.font

    readonly property color foreground: dark ? AccountTheme.darkButtonForeground : Theme.scheme.onSurface

    background: Rectangle {
        radius: height / 2
        color: button.dark ? AccountTheme.darkButtonBackground : Theme.scheme.surface
        border.width: button.dark ? (Theme.dark ? 1 : 0) : 1
        border.color: button.activeFocus ? Theme.scheme.primary : Theme.scheme.outline
        opacity: button.enabled || button.busy ? 1 : 0.6
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.foreground
            opacity: button.down ? 0.12 : (button.hovered ? 0.06 : 0)
        }
    }

    contentItem: Item {
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 12
            Item {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                BusyIndicator {
                    objectName: "signInBusy"
                    anchors.centerIn: parent
                    // No inner padding: the ring fills the icon's place and stays readable.
                    width: 22
                    height: 22
                    padding: 0
                    running: button.busy
                    visible: button.busy
                    Material.accent: button.foreground
                }
                SignInGoogleMark { visible: !button.busy && button.provider === "google"; size: 20 }
                SignInAppleMark { visible: !button.busy && button.provider === "apple"; size: 20; color: button.foreground }
            }
            Label {
                Layout.fillWidth: true
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: button.foreground
                elide: Text.ElideRight
                opacity: button.enabled || button.busy ? 1 : 0.7
            }
        }
    }
}
