import QtQuick
import QtQuick.Controls
import Quillmere

// A filled button in the secondary-container colours, quieter than the primary button; an optional icon of
// the icon font before the label.
AbstractButton {
    id: button

    property string iconName
    property bool compact: false

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    font: Theme.type.labelLarge.font
    leftPadding: compact ? 12 : 24
    rightPadding: leftPadding
    topPadding: 8
    bottomPadding: 8
    implicitWidth: Math.max(compact ? 40 : 64, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(compact ? 32 : 40, implicitContentHeight + topPadding + bottomPadding)

    // The label's natural width comes from its metrics, so a narrow button elides instead of growing.
    TextMetrics {
        id: metrics
        font: button.font
        text: button.text
    }

    contentItem: Item {
        readonly property real iconSpace: button.iconName.length > 0 ? 26 : 0
        implicitWidth: Math.ceil(metrics.advanceWidth) + iconSpace
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                visible: button.iconName.length > 0
                name: button.iconName
                size: 18
                color: label.color
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: Theme.scheme.onSecondaryContainer
                opacity: button.enabled ? 1 : 0.38
                elide: Text.ElideRight
                width: Math.max(0, Math.min(Math.ceil(metrics.advanceWidth), button.availableWidth - parent.parent.iconSpace))
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: button.enabled ? Theme.scheme.secondaryContainer : Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g, Theme.scheme.onSurface.b, 0.12)
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.scheme.primary
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.scheme.onSecondaryContainer
            opacity: button.pressed ? 0.12 : button.hovered ? 0.08 : 0
        }
    }
}
