import QtQuick
import QtQuick.Controls
import Quillmere

// A context menu at a pointer position. `entries` is a list of {label, icon}: each entry is 48 px high with
// its icon at 20 px, 12 px of space and the label. resolved(index) reports the entry chosen (the menu closes
// first); a dismissal reports nothing.
AppMenu {
    id: menu
    objectName: "contextMenu"

    property var entries: []
    // The widest entry: the menu is as wide as its longest label needs, and never leaves the window.
    property real widestEntry: 0
    signal resolved(var index)

    modal: false
    width: Math.max(200, widestEntry + leftPadding + rightPadding)

    Instantiator {
        model: menu.entries
        delegate: AppMenuItem {
            required property var modelData
            required property int index
            objectName: "menuEntry" + index
            text: modelData.label
            iconName: modelData.icon || ""
            onTriggered: menu.resolved(index)
        }
        onObjectAdded: (index, object) => {
            menu.widestEntry = Math.max(menu.widestEntry, object.implicitWidth)
            menu.insertItem(index, object)
        }
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
