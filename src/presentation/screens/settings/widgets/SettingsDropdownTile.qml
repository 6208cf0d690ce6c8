import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// An icon and a title above a full-width dropdown; an optional hint below it.
ColumnLayout {
    id: tile
    property string icon
    property string title
    property var labels: []
    property int currentIndex: 0
    property string hint
    property alias box: combo
    signal activated(int index)

    spacing: 4
    SettingsRowHeader {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        icon: tile.icon
        title: tile.title
    }
    SettingsComboBox {
        id: combo
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        model: tile.labels
        selectedIndex: tile.currentIndex
        onActivated: index => tile.activated(index)
        Accessible.name: tile.title
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        visible: tile.hint.length > 0
        text: tile.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall.font
        color: Theme.appColors.mutedText
    }
}
