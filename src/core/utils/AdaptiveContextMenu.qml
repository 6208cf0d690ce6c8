import QtQuick
import QtQuick.Controls
import Quillmere

// A context menu at a pointer position. `entries` is a list of {label, icon}; chosen(index) reports the entry
// picked (the menu closes first); dismissing it reports nothing.
Menu {
    id: menu
    objectName: "adaptiveContextMenu"

    property var entries: []
    signal chosen(int index)

    Instantiator {
        model: menu.entries
        delegate: MenuItem {
            required property var modelData
            required property int index
            objectName: "menuEntry" + index
            height: 48
            text: modelData.label
            icon.source: modelData.icon ? "qrc:/qt/qml/Quillmere/assets/icons/" + modelData.icon + ".svg" : ""
            icon.width: 20
            icon.height: 20
            spacing: 12
            onTriggered: menu.chosen(index)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
