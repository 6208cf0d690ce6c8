import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmere

// The application's root view; the host program places it in its main window. It starts the application,
// then shows the application frame, or the failure screen when a start-up step failed.
Page {
    id: root

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.scheme.primary
    Material.accent: Theme.scheme.primary
    Material.background: Theme.scheme.surface
    Material.foreground: Theme.scheme.onSurface
    font.family: Theme.fontFamily
    font.pixelSize: Theme.type.bodyMedium.font.pixelSize
    // Texts show as the catalogue writes them: the style upper-cases some controls' texts otherwise.
    font.capitalization: Font.MixedCase

    background: Rectangle {
        color: AppShell.status === AppShell.Failed ? "white" : Theme.scheme.surface
        Behavior on color { ColorAnimation { duration: Theme.animationMs; easing.type: Easing.Linear } }
    }

    Component.onCompleted: AppShell.start()

    // Ctrl+Q (the platform's quit keys) ends the program as closing the window does.
    Shortcut {
        sequences: [StandardKey.Quit]
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    Binding {
        target: root.Window.window
        property: "title"
        value: AppShell.appName
        when: root.Window.window !== null && AppShell.status === AppShell.Ready
    }

    Loader {
        id: frame
        objectName: "appFrame"
        anchors.fill: parent
        active: AppShell.status === AppShell.Ready && AppShell.router !== null
        sourceComponent: AppFrame {}
    }

    Loader {
        objectName: "startupFailure"
        anchors.fill: parent
        active: AppShell.status === AppShell.Failed
        sourceComponent: StartupFailureScreen {
            heading: AppShell.failureTitle
            body: AppShell.failureBody
            errorText: AppShell.failureError
            retryLabel: AppShell.retryLabel
            onRetryRequested: AppShell.retry()
        }
    }

    // The launch overlay, once per process.
    Loader {
        id: splash
        anchors.fill: parent
        active: frame.active && !AppShell.splashShown && AppShell.splashOverlay.toString() !== ""
        source: AppShell.splashOverlay
        Connections {
            target: splash.item
            ignoreUnknownSignals: true
            function onCompleted() { AppShell.splashShown = true }
        }
    }
}
