import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A collapsed row with an information icon and a title; a click shows the body text under it.
ColumnLayout {
    id: box
    objectName: "expandableInfoBox"

    property string title
    property string body
    property bool expanded: false

    spacing: 0

    ItemDelegate {
        objectName: "infoBoxHeader"
        Layout.fillWidth: true
        hoverEnabled: true
        onClicked: box.expanded = !box.expanded
        contentItem: RowLayout {
            spacing: 12
            Icon { name: "info_outline"; size: 20; color: Theme.scheme.primary }
            Text {
                Layout.fillWidth: true
                text: box.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyLarge.font
                color: Theme.scheme.onSurface
            }
            Icon { name: box.expanded ? "expand_less" : "expand_more"; size: 20 }
        }
        background: Rectangle { color: Theme.scheme.onSurface; opacity: parent.hovered ? 0.05 : 0 }
    }
    Text {
        objectName: "infoBoxBody"
        visible: box.expanded
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 8
        text: box.body
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        font: Theme.type.bodySmall.font
        color: Theme.scheme.onSurfaceVariant
    }
}
