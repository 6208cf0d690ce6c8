import QtQuick
import QtQuick.Controls
import Quillmere

// The title row of a settings section.
Label {
    property string title
    text: title
    textFormat: Text.PlainText
    topPadding: 20
    bottomPadding: 4
    leftPadding: 16
    rightPadding: 16
    font: Theme.type.titleSmall.font
    color: Theme.scheme.primary
    elide: Text.ElideRight
    Accessible.role: Accessible.Heading
}
