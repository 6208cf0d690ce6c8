import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// An icon and a title above a segmented control with one segment per choice ({value, label}).
ColumnLayout {
    id: tile
    property string icon
    property string title
    property var segments: []
    property var selectedValue
    signal chosen(var value)

    spacing: 8
    SettingsRowHeader {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        icon: tile.icon
        title: tile.title
    }
    SegmentedControl {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        segments: tile.segments
        selectedValue: tile.selectedValue
        onChosen: value => { if (value !== undefined && value !== null && value !== "") tile.chosen(value) }
    }
}
