import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// An icon and a title above a setting's control.
RowLayout {
    property string icon
    property string title
    spacing: 12
    Icon { name: parent.icon; size: 22; color: Theme.scheme.onSurfaceVariant; Layout.alignment: Qt.AlignVCenter }
    Label {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: parent.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyLarge.font
        color: Theme.scheme.onSurface
    }
}
