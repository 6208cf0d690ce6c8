import QtQuick
import QtQuick.Controls
import Quillmere

// The page at "/": the home screen over its view model, or, when the library could not be opened (no
// account side, no database), the application's name and the environment alone.
Page {
    id: page
    objectName: "homePage"

    property HomeViewModel viewModel
    property bool showThemeGallery: false
    // The window's keys home answers itself while it is shown (the application frame's stand in otherwise).
    readonly property var ownKeys: viewModel ? ["new", "find", "refresh"] : []

    background: Rectangle { color: Theme.scheme.surface }

    Loader {
        anchors.fill: parent
        sourceComponent: page.viewModel ? screen : unavailable
    }

    Component {
        id: screen
        HomeScreen {
            vm: page.viewModel
            // Home's keys act only while it is the page shown, not under a link's page or the editor.
            shownPage: page.StackView.view === null || page.StackView.status === StackView.Active
            showThemeGallery: page.showThemeGallery
        }
    }

    Component {
        id: unavailable
        Item {
            objectName: "homeUnavailable"
            Column {
                anchors.centerIn: parent
                spacing: Theme.gap
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppShell.appName
                    textFormat: Text.PlainText
                    font.family: Theme.serifFamily
                    font.pixelSize: Theme.type.headlineMedium.font.pixelSize
                    color: Theme.scheme.onSurface
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppShell.environmentLabel
                    textFormat: Text.PlainText
                    font: Theme.type.bodyMedium.font
                    color: Theme.scheme.onSurfaceVariant
                }
                AppButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.showThemeGallery
                    flat: true
                    text: L10n.catalog.homeThemeGallery
                    onClicked: AppShell.router.push("/dev/theme-gallery")
                }
            }
        }
    }
}
