import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// The launch overlay: a brand-coloured layer with the logo, name and version that plays once and fades out.
// It never takes pointer input; completed() comes once, at the end of the run or at the latest 2400 ms after
// the start.
Item {
    id: overlay
    objectName: "splashOverlay"

    signal completed()

    // Tests drive the controller's clock; the application uses the system's.
    property SplashController controller: SplashController {}
    // False holds the overlay on the controller's current frame (screenshots).
    property bool autoStart: true

    enabled: false // no pointer input: the application underneath stays usable
    opacity: controller.overlayOpacity
    visible: !controller.isCompleted

    Connections {
        target: overlay.controller
        function onCompleted() { overlay.completed() }
    }

    Rectangle {
        anchors.fill: parent
        color: AccountTheme.splashBackground
    }

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: AccountTheme.splashTopInset / 2
        width: Math.min(parent.width - 48, 480)
        spacing: 24

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: AccountTheme.splashLogoSize
            Layout.preferredHeight: AccountTheme.splashLogoSize
            opacity: overlay.controller.logoOpacity
            scale: overlay.controller.logoScale
            Rectangle {
                anchors.fill: parent
                radius: width * 0.24
                color: AccountTheme.splashForeground
                Icon {
                    anchors.centerIn: parent
                    name: "link"
                    size: parent.width * 0.56
                    color: AccountTheme.splashBackground
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            opacity: overlay.controller.textOpacity
            Label {
                objectName: "splashAppName"
                Layout.fillWidth: true
                text: overlay.controller.appName
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.type.headlineLarge.font.family
                font.pixelSize: Theme.type.headlineLarge.font.pixelSize
                font.letterSpacing: 1.2
                color: AccountTheme.splashForeground
            }
            Label {
                objectName: "splashVersion"
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                topPadding: 8
                text: overlay.controller.versionLabel.length > 0 ? "v" + overlay.controller.versionLabel : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.family: Theme.type.titleMedium.font.family
                font.pixelSize: Theme.type.titleMedium.font.pixelSize
                font.letterSpacing: 0.6
                color: AccountTheme.splashForeground
                opacity: 0.88
            }
        }
    }

    NumberAnimation {
        id: run
        target: overlay.controller
        property: "t"
        from: 0
        to: 1
        duration: overlay.controller.durationMs
        onFinished: overlay.controller.runFinished()
    }

    Component.onCompleted: {
        if (!autoStart)
            return
        controller.start()
        run.start()
    }
}
