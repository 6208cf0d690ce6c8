import QtQuick
import Quillmere

// The saver's initials in a small primary-coloured circle.
Rectangle {
    id: chip
    objectName: "avatarChip"

    property string initials

    width: LinkStyle.avatarSize
    height: LinkStyle.avatarSize
    radius: width / 2
    color: Theme.scheme.primary
    Accessible.role: Accessible.StaticText
    Accessible.name: initials

    Text {
        anchors.centerIn: parent
        text: chip.initials
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: LinkStyle.avatarFontSize
        font.bold: true
        lineHeight: 1.0
        color: Theme.scheme.onPrimary
    }
}
