import QtQuick
import Quillmere

// One horizontally scrolling row of small chips (tags or extracted links), 26 high, 6 apart.
ListView {
    id: row

    property bool tags: true
    signal activated(int index)

    orientation: ListView.Horizontal
    spacing: 6
    implicitHeight: 26
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    delegate: Rectangle {
        id: chip
        required property var modelData
        required property int index
        readonly property bool highlighted: row.tags && modelData.highlighted === true
        height: 26
        width: chipRow.implicitWidth + 16
        radius: DetailStyle.badgeRadius
        color: highlighted ? Theme.scheme.primary : Theme.appColors.chipBackground
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            Icon {
                visible: !row.tags
                name: row.tags ? "" : chip.modelData.icon
                size: 14
                color: Theme.appColors.chipText
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.tags ? chip.modelData.label : chip.modelData.text
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: DetailStyle.sourceSize
                font.weight: chip.highlighted ? Font.DemiBold : Font.Medium
                color: chip.highlighted ? Theme.scheme.onPrimary : Theme.appColors.chipText
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: !row.tags
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: row.activated(chip.index)
        }
    }
}
