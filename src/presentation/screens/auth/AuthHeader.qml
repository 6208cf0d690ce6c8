import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The brand header of the sign-in screens: the mark, the product name and the tagline.
ColumnLayout {
    spacing: 12

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: AccountTheme.brandMarkSize
        Layout.preferredHeight: AccountTheme.brandMarkSize
        radius: AccountTheme.brandMarkRadius
        color: Theme.scheme.primary
        Icon { anchors.centerIn: parent; name: "link"; size: 40; color: Theme.scheme.onPrimary }
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        text: L10n.catalog.appTitle
        textFormat: Text.PlainText
        font.family: Theme.serifFamily
        font.pixelSize: Theme.type.headlineLarge.font.pixelSize
        font.bold: true
        color: Theme.scheme.onSurface
    }
    Label {
        Layout.fillWidth: true
        text: L10n.catalog.authTagline
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Theme.type.bodyLarge.font
        color: Theme.scheme.onSurfaceVariant
    }
}
