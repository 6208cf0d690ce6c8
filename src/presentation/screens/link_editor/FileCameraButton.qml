import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The narrow button beside the file panel that takes a photo with the computer's camera.
AbstractButton {
    id: button
    objectName: "fileCameraButton"

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: 72
    implicitHeight: 112
    Accessible.role: Accessible.Button
    Accessible.name: L10n.catalog.editorTakePhoto
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: L10n.catalog.editorTakePhoto

    background: Rectangle {
        radius: Theme.input.radius
        color: button.hovered ? Theme.scheme.surfaceContainerHigh : Theme.scheme.surfaceContainerLow
        border.width: 1
        border.color: button.visualFocus ? Theme.scheme.primary : Theme.scheme.outline
    }
    contentItem: Item {
        Icon { anchors.centerIn: parent; name: "photo_camera"; size: 28; color: Theme.scheme.primary }
    }
}
