import QtQuick
import QtQuick.Controls
import Quillmere

// A context menu at a pointer position. `entries` is a list of {label, icon}; chosen(index) reports the entry
// picked (the menu closes first); dismissing it reports nothing. languageChanged() tells whoever opened it
// that the interface language changed while it is open, so that worded entries can follow.
AppMenu {
    id: menu
    objectName: "adaptiveContextMenu"

    property var entries: []
    signal chosen(int index)
    signal languageChanged()

    Connections {
        target: L10n
        function onCatalogChanged() { menu.languageChanged() }
    }

    Instantiator {
        model: menu.entries
        delegate: AppMenuItem {
            required property var modelData
            required property int index
            objectName: "menuEntry" + index
            text: modelData.label
            iconName: modelData.icon || ""
            onTriggered: menu.chosen(index)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
