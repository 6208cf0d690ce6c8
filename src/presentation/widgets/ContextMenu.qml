import QtQuick
import QtQuick.Controls
import Quillmere

// A context menu at a pointer position. `entries` is a list of {label, icon}: each entry is 48 px high with
// its icon at 20 px, 12 px of space and the label. resolved(index) reports the entry chosen (the menu closes
// first); a dismissal reports nothing.
Menu {
    id: menu
    objectName: "contextMenu"

    property var entries: []
    // The widest entry: the menu is as wide as its longest label needs, and never leaves the window.
    property real widestEntry: 0
    signal resolved(var index)

    modal: false
    padding: 4
    margins: 8
    width: Math.max(200, widestEntry + leftPadding + rightPadding)
    background: Rectangle {
        implicitWidth: 200
        radius: 8
        color: Theme.scheme.surfaceContainer
        border.width: 1
        border.color: Theme.scheme.outlineVariant
    }

    Instantiator {
        model: menu.entries
        delegate: MenuItem {
            id: entry
            required property var modelData
            required property int index
            objectName: "menuEntry" + index
            height: 48
            text: modelData.label
            hoverEnabled: true
            contentItem: Row {
                spacing: 12
                leftPadding: 4
                Icon {
                    visible: (entry.modelData.icon || "").length > 0
                    name: entry.modelData.icon || ""
                    size: 20
                    color: Theme.scheme.onSurfaceVariant
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "menuLabel"
                    text: entry.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.type.bodyLarge.font
                    color: Theme.scheme.onSurface
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                radius: 4
                color: Theme.scheme.onSurface
                opacity: entry.down ? 0.12 : entry.highlighted || entry.hovered ? 0.08 : 0
            }
            onTriggered: menu.resolved(index)
        }
        onObjectAdded: (index, object) => {
            menu.widestEntry = Math.max(menu.widestEntry, object.implicitWidth)
            menu.insertItem(index, object)
        }
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
