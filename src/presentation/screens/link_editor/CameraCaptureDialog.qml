import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Quillmere

// The camera's live picture with a shutter button. taken(path) hands over the photo's file; failed() says the
// camera could not take one; closing without a photo reports nothing.
Dialog {
    id: dialog
    objectName: "cameraCaptureDialog"
    signal taken(string path)
    signal failed()
    property bool done: false

    function finish(report) {
        if (done)
            return
        done = true
        report()
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 640, 720)
    modal: true
    padding: 16
    closePolicy: Popup.CloseOnEscape
    onOpened: done = false
    background: Rectangle {
        color: Theme.scheme.surfaceContainerHigh
        radius: Theme.dialog.radius
    }
    header: Text {
        text: L10n.catalog.editorTakePhoto
        textFormat: Text.PlainText
        padding: 24
        bottomPadding: 0
        font: Theme.type.titleLarge.font
        color: Theme.scheme.onSurface
    }

    PhotoCamera {
        id: camera
        active: dialog.opened && !dialog.done
        onPhotoSaved: (path) => dialog.finish(() => dialog.taken(path))
        onFailed: dialog.finish(() => dialog.failed())
    }

    contentItem: Rectangle {
        implicitHeight: width * 3 / 4
        radius: Theme.input.radius
        color: Theme.scheme.inverseSurface
        clip: true
        VideoOutput {
            id: preview
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectFit
            Component.onCompleted: camera.videoSink = preview.videoSink
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: camera.busy || !camera.readyForCapture
            visible: running
        }
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        padding: 16
        background: Item {}
        AppButton {
            objectName: "cameraCancelButton"
            flat: true
            text: L10n.catalog.teamSettingsDissolveProgressCancel
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: dialog.close()
        }
        TonalButton {
            objectName: "cameraShutterButton"
            text: L10n.catalog.editorTakePhoto
            iconName: "photo_camera"
            enabled: camera.readyForCapture
            onClicked: camera.capture()
        }
    }
}
