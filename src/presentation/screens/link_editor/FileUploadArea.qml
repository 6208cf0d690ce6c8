import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Quillmere

// The panel that picks a file: a click opens the file dialog, a file dropped onto it is taken the same way.
AbstractButton {
    id: area
    objectName: "fileUploadArea"
    signal dropped(url fileUrl)

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: 112
    Accessible.role: Accessible.Button
    Accessible.name: L10n.catalog.editorFileUploadTitle
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: L10n.catalog.editorFileUploadFormats

    background: Rectangle {
        radius: Theme.input.radius
        color: drop.containsDrag ? Theme.scheme.secondaryContainer
                                 : area.hovered ? Theme.scheme.surfaceContainerHigh : Theme.scheme.surfaceContainerLow
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: area.visualFocus || drop.containsDrag ? Theme.scheme.primary : Theme.scheme.outline
                strokeWidth: 1
                strokeStyle: ShapePath.DashLine
                dashPattern: [4, 3]
                fillColor: "transparent"
                startX: 0.5; startY: 0.5
                PathLine { x: area.width - 0.5; y: 0.5 }
                PathLine { x: area.width - 0.5; y: area.height - 0.5 }
                PathLine { x: 0.5; y: area.height - 0.5 }
                PathLine { x: 0.5; y: 0.5 }
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 4
        Icon { Layout.alignment: Qt.AlignHCenter; name: "cloud_upload"; size: 28; color: Theme.scheme.primary }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: L10n.catalog.editorFileUploadTitle
            textFormat: Text.PlainText
            font: Theme.type.titleSmall.font
            color: Theme.scheme.onSurface
        }
        Text {
            objectName: "uploadSubtitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: L10n.catalog.editorFileUploadSubtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.type.bodySmall.font
            color: Theme.appColors.mutedText
        }
    }

    DropArea {
        id: drop
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (event) => {
            if (event.hasUrls && event.urls.length > 0) {
                area.dropped(event.urls[0])
                event.acceptProposedAction()
            }
        }
    }
}
