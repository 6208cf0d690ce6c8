import QtQuick
import QtQuick.Controls
import Quillmere

// The user's picture in a circle, or the initials when there is none or it fails to load.
Rectangle {
    id: avatar

    property string source
    property string initials

    implicitWidth: AccountTheme.avatarSize
    implicitHeight: AccountTheme.avatarSize
    radius: width / 2
    color: Theme.scheme.primaryContainer
    clip: true

    Label {
        anchors.centerIn: parent
        visible: image.status !== Image.Ready
        text: avatar.initials
        textFormat: Text.PlainText
        font: Theme.type.headlineSmall.font
        color: Theme.scheme.onPrimaryContainer
    }
    Image {
        id: image
        anchors.fill: parent
        // Only a web address is fetched.
        source: /^https?:\/\//i.test(avatar.source) ? avatar.source : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: status === Image.Ready
    }
}
