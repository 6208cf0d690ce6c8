import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmere

// A full-width outlined button of the sign-in methods card: the provider's mark (a progress ring while busy),
// the label and an optional e-mail line. The destructive style draws label and border in the error colour.
AbstractButton {
    id: button

    property string provider: "google"
    property string email
    property bool busy: false
    property bool destructive: false

    enabled: !busy
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // A long label (German, a narrow window) takes a second line instead of being cut early.
    implicitHeight: Math.max(email.length > 0 ? 60 : 48, implicitContentHeight + topPadding + bottomPadding)
    topPadding: 8
    bottomPadding: 8
    implicitWidth: 320
    leftPadding: 16
    rightPadding: 16
    font: Theme.type.labelLarge.font

    readonly property color tint: destructive ? Theme.scheme.error : Theme.scheme.onSurface

    background: Rectangle {
        radius: Theme.card.radius
        color: Theme.scheme.surface
        border.width: 1
        border.color: button.activeFocus ? Theme.scheme.primary : (button.destructive ? Theme.scheme.error : Theme.scheme.outline)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.tint
            opacity: button.down ? 0.12 : (button.hovered ? 0.06 : 0)
        }
    }

    contentItem: RowLayout {
        spacing: 12
        Item {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            BusyIndicator {
                objectName: "connectBusy"
                anchors.centerIn: parent
                // No inner padding: the ring fills the mark's place and reads in both themes.
                width: 22
                height: 22
                padding: 0
                running: button.busy
                visible: button.busy
                Material.accent: Theme.scheme.onSurface
            }
            SignInGoogleMark { visible: !button.busy && button.provider === "google"; size: 20 }
            SignInAppleMark { visible: !button.busy && button.provider === "apple"; size: 20; color: Theme.scheme.onSurface }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: button.tint
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: button.email.length > 0
                text: button.email
                textFormat: Text.PlainText
                font: Theme.type.bodySmall.font
                color: Theme.scheme.onSurfaceVariant
                elide: Text.ElideRight
            }
        }
    }
}
