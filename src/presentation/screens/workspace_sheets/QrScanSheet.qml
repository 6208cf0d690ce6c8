import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Quillmere

// Reads a team invite QR code with the camera and closes with its token; the back action closes it with
// none. A code that is no invite of this application shows the failure line once and scanning goes on.
TeamBottomSheet {
    id: sheet
    objectName: "qrScanSheet"

    required property QrScanViewModel viewModel
    readonly property QrScanViewModel vm: viewModel

    heightFraction: 0.72
    topPadding: 20

    Connections {
        target: sheet.vm
        function onScanned(token) { sheet.finish(token) }
    }

    contentItem: ColumnLayout {
        spacing: 8
        visible: !sheet.vm.guest

        TeamFlowAppBar {
            Layout.fillWidth: true
            title: L10n.catalog.workspaceJoinTeamScanTitle
            hasBackAction: true
            onBackRequested: sheet.close()
        }
        AppDivider { Layout.fillWidth: true }

        Rectangle {
            id: area
            objectName: "cameraArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: TeamFlowStyle.tileRadius
            color: Theme.scheme.inverseSurface
            clip: true

            CaptureSession {
                id: capture
                camera: Camera {
                    id: camera
                    active: sheet.visible && !sheet.vm.guest && !sheet.vm.done
                    onErrorOccurred: sheet.vm.reportCameraFailure()
                }
                videoOutput: preview
            }
            VideoOutput {
                id: preview
                anchors.fill: parent
                visible: !sheet.vm.cameraFailed
                fillMode: VideoOutput.PreserveAspectCrop
                Component.onCompleted: sheet.vm.videoSink = preview.videoSink
            }

            ColumnLayout {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                width: parent.width - 32
                visible: !sheet.vm.cameraFailed
                spacing: 6
                Text {
                    objectName: "scanError"
                    Layout.fillWidth: true
                    visible: sheet.vm.errorText.length > 0
                    text: sheet.vm.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: Theme.type.bodyMedium.font
                    color: Theme.scheme.error
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 6
                    LucideIcon { iconName: "camera"; size: 18; color: Theme.scheme.onInverseSurface }
                    Text {
                        text: L10n.catalog.workspaceJoinTeamScanHint
                        textFormat: Text.PlainText
                        font: Theme.type.bodyMedium.font
                        color: Theme.scheme.onInverseSurface
                    }
                }
            }

            Text {
                objectName: "cameraFailed"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: sheet.vm.cameraFailed
                text: L10n.catalog.workspaceJoinTeamScanFailed
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodyMedium.font
                color: Theme.scheme.error
            }
        }
    }
}
