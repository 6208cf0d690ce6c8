import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The bottom navigation between top-level destinations: `destinations` is a list of {icon, label}, where the
// icon is a glyph; the current one sits on a pill in the primary container colour.
ToolBar {
    id: bar

    property var destinations: []
    property int currentIndex: 0
    readonly property var style: Theme.navigationBar

    implicitHeight: 80
    position: ToolBar.Footer

    background: Rectangle {
        color: bar.style.background
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.scheme.outlineVariant
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.destinations
            delegate: AbstractButton {
                id: destination
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Layout.fillHeight: true
                onClicked: bar.currentIndex = index
                contentItem: Item {
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 4
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 64
                        implicitHeight: 32
                        radius: 16
                        color: destination.index === bar.currentIndex ? bar.style.indicatorColor : "transparent"
                        Label {
                            anchors.centerIn: parent
                            text: destination.modelData.icon
                            font.pixelSize: bar.style.iconSize
                            color: destination.index === bar.currentIndex ? Theme.scheme.onPrimaryContainer
                                                                          : bar.style.iconColor
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: destination.modelData.label
                        font: bar.style.labelFont
                        color: bar.style.labelColor
                    }
                }
                }
                background: null
            }
        }
    }
}
