import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// An icon and a title above a setting's control. The icon stands beside the title's first line, also when
// the title wraps (or the layout first measures it wrapped).
RowLayout {
    id: header
    property string icon
    property string title
    spacing: 12
    Icon {
        name: header.icon
        size: 22
        color: Theme.scheme.onSurfaceVariant
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: Math.max(0, (titleLabel.contentHeight / Math.max(1, titleLabel.lineCount) - size) / 2)
    }
    Label {
        id: titleLabel
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: header.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyLarge.font
        color: Theme.scheme.onSurface
    }
}
