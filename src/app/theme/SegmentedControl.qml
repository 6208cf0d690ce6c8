import QtQuick
import QtQuick.Controls
import Quillmere

// A single-choice row of segments: `segments` is a list of {value, label, icon (optional)}; exactly the segment whose value
// equals `selectedValue` is selected (no check mark); choosing one emits chosen(value).
Item {
    id: control

    property var segments: []
    property var selectedValue
    signal chosen(var value)

    implicitHeight: 40
    implicitWidth: row.implicitWidth

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.scheme.outline
    }

    Row {
        id: row
        anchors.fill: parent
        Repeater {
            model: control.segments
            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === control.selectedValue
                objectName: "segment" + index
                width: control.width / Math.max(1, control.segments.length)
                height: control.height
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                checkable: false
                checked: selected
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checked: selected
                onClicked: control.chosen(modelData.value)
                contentItem: Item {
                    id: face
                    readonly property color tint: segment.selected ? Theme.scheme.onSecondaryContainer
                                                                   : Theme.scheme.onSurface
                    readonly property bool hasIcon: !!segment.modelData.icon
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            objectName: "segmentIcon"
                            visible: face.hasIcon
                            anchors.verticalCenter: parent.verticalCenter
                            name: segment.modelData.icon || ""
                            size: 18
                            color: face.tint
                        }
                        Text {
                            objectName: "segmentLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, segment.width - 24 - (face.hasIcon ? 26 : 0))
                            text: segment.modelData.label
                            textFormat: Text.PlainText
                            font: Theme.type.titleMedium.font
                            color: face.tint
                            elide: Text.ElideRight
                        }
                    }
                }
                background: Item {
                    clip: true
                    // Inner segments are square; the outer ends follow the control's pill.
                    Rectangle {
                        x: segment.index === 0 ? 0 : -height
                        width: parent.width + (segment.index === 0 ? 0 : height)
                               + (segment.index === control.segments.length - 1 ? 0 : height)
                        height: parent.height
                        radius: height / 2
                        color: segment.selected ? Theme.scheme.secondaryContainer
                                                : segment.hovered ? Qt.rgba(Theme.scheme.onSurface.r, Theme.scheme.onSurface.g, Theme.scheme.onSurface.b, 0.08) : "transparent"
                        border.width: segment.visualFocus ? 2 : 0
                        border.color: Theme.scheme.primary
                    }
                    Rectangle {
                        visible: segment.index > 0
                        width: 1
                        height: parent.height
                        color: Theme.scheme.outline
                    }
                }
            }
        }
    }
}
