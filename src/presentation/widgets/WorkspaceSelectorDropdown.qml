import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A closed box 44 high with the person or group icon, the selected workspace's label and a chevron; a click
// opens the choices (48 px rows, the selected one marked, disabled ones not choosable). The owner computes
// `choices` ({id, label, team, disabled}), `selectedIndex`, `closedLabel` and `closedIsTeam` in C++
// (WorkspaceSelectorModel); choosing emits chosen(id).
AbstractButton {
    id: box
    objectName: "workspaceSelectorDropdown"

    property var choices: []
    property int selectedIndex: -1
    property string closedLabel
    property bool closedIsTeam: false
    signal chosen(string workspaceId)

    implicitHeight: 44
    implicitWidth: 280
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ComboBox
    Accessible.name: closedLabel

    onClicked: menu.open()

    contentItem: RowLayout {
        spacing: 8
        LucideIcon { iconName: box.closedIsTeam ? "users" : "user"; size: 16; color: Theme.scheme.onSurfaceVariant }
        Text {
            objectName: "closedLabel"
            Layout.fillWidth: true
            text: box.closedLabel
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.type.bodyLarge.font.family
            font.pixelSize: Theme.type.bodyLarge.font.pixelSize
            font.weight: Font.Medium
            color: Theme.scheme.onSurface
        }
        LucideIcon { iconName: "chevron-down"; size: 18; color: Theme.appColors.mutedText }
    }
    leftPadding: 12
    rightPadding: 8

    background: Rectangle {
        radius: 8
        color: box.hovered ? Theme.scheme.surfaceContainerHigh : Theme.scheme.surfaceContainer
        border.width: box.visualFocus ? 2 : 1
        border.color: box.visualFocus ? Theme.scheme.primary : Theme.scheme.outlineVariant
    }

    AppMenu {
        id: menu
        objectName: "workspaceSelectorMenu"
        y: box.height
        width: box.width
        Instantiator {
            model: box.choices
            delegate: AppMenuItem {
                required property var modelData
                required property int index
                objectName: "workspaceChoice" + index
                enabled: !modelData.disabled
                marked: index === box.selectedIndex
                text: modelData.label
                onTriggered: box.chosen(modelData.id)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
