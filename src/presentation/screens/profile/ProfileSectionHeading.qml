import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A section heading of the profile.
Label {
    Layout.fillWidth: true
    Layout.topMargin: 16
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font: Theme.type.titleSmall.font
    color: Theme.scheme.primary
}
