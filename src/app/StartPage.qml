import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The first page until the library's home screen takes the "/" route.
Page {
    id: page
    objectName: "startPage"

    // Develop builds offer the theme gallery from here.
    property bool showThemeGallery: false

    background: Rectangle { color: Theme.scheme.surface }

    header: AppBar {
        title: AppShell.appName
        scrolledUnder: true
        Label {
            text: AppShell.environmentLabel
            font: Theme.chip.labelFont
            color: Theme.appColors.chipText
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            background: Rectangle { color: Theme.appColors.chipBackground; radius: Theme.chip.radius }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: AppShell.appName
            font: Theme.type.headlineMedium.font
            color: Theme.scheme.onSurface
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 48
            Layout.preferredHeight: 4
            radius: 2
            color: Theme.scheme.primary
        }
        AppElevatedButton {
            objectName: "themeGalleryButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            visible: page.showThemeGallery
            text: "Theme gallery"
            onClicked: AppShell.router.push("/dev/theme-gallery")
        }
    }
}
